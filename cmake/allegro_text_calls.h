/* Forced before every source of the project (see CMakeLists.txt). Allegro
 * marks its 3.9-style text calls (text_mode, textout, textprintf_centre,
 * gui_textout) deprecated; the toolkit and the round's messages use them on
 * purpose. Defining the three marks first makes Allegro's headers declare
 * its functions without them, so the warning is silenced here once and for
 * Allegro's own declarations only. */
#define AL_FUNC_DEPRECATED(type, name, args) AL_FUNC(type, name, args)
#define AL_PRINTFUNC_DEPRECATED(type, name, args, a, b) AL_PRINTFUNC(type, name, args, a, b)
#define AL_INLINE_DEPRECATED(type, name, args, code) AL_INLINE(type, name, args, code)
