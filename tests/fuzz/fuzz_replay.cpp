// libFuzzer target for the replay file's reader: any bytes are decoded.
// Besides the sanitizers' own checks (no crash, no access outside a buffer,
// no allocation beyond the limit given on the command line) it checks that
//   - a refusal gives a reason and leaves the recording as it was;
//   - an accepted recording keeps the reader's promises: two players or
//     more, a speed of at least 1, a proper random state, commands that name
//     a player, a known command and a step before the last, in order;
//     drops that name a player, each once, at a step up to the last, in
//     order;
//   - writing an accepted recording gives back exactly the input bytes (the
//     format has one spelling for each recording), and the same bytes with
//     the last one cut off are refused as cut short.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "persist/replay_file.h"

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "replay reader: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

// A recording no reader gives, to show one that was touched by a refusal.
RoundRecording marker()
{
    RoundRecording r;
    r.settings = {-9, -9, -9, -9, -9};
    r.random_state = 0;
    r.mortar_countdown = -9;
    r.players = {{"marker", -9, -9, -9}};
    r.steps = 9;
    return r;
}

bool untouched(const RoundRecording &r)
{
    return r.settings.speed == -9 && r.random_state == 0 && r.players.size() == 1 &&
           r.players[0].name == "marker" && r.commands.empty() && r.steps == 9;
}

void check_promises(const RoundRecording &r)
{
    check(r.players.size() >= 2, "fewer than two players accepted");
    check(r.settings.speed >= 1, "speed below 1 accepted");
    std::vector<bool> dropped(r.players.size(), false);
    for (size_t i = 0; i < r.drops.size(); ++i) {
        const RecordedDrop &d = r.drops[i];
        check(d.worm < r.players.size(), "drop of a missing worm accepted");
        check(!dropped[d.worm], "a worm dropped twice accepted");
        dropped[d.worm] = true;
        check(d.step <= r.steps, "drop after the last step accepted");
        if (i > 0)
            check(r.drops[i - 1].step < d.step ||
                      (r.drops[i - 1].step == d.step && r.drops[i - 1].worm < d.worm),
                  "drops out of order accepted");
    }
    check(r.random_state >= 1 && r.random_state <= 0x7ffffffe, "random state accepted");
    for (size_t i = 0; i < r.commands.size(); ++i) {
        const RecordedCommand &c = r.commands[i];
        check(c.worm < r.players.size(), "command for a missing worm accepted");
        check(c.command < STEER_COMMAND_END, "unknown command accepted");
        check(c.step < r.steps, "command after the last step accepted");
        if (i > 0) {
            const RecordedCommand &b = r.commands[i - 1];
            check(b.step < c.step || (b.step == c.step && b.worm < c.worm),
                  "commands out of order accepted");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RoundRecording recording = marker();
    std::string reason;
    if (!decode_replay(data, size, recording, reason)) {
        check(!reason.empty(), "refusal without a reason");
        check(untouched(recording), "refusal changed the recording");
        return 0;
    }
    check_promises(recording);
    const std::vector<unsigned char> again = encode_replay(recording);
    check(again.size() == size && std::equal(again.begin(), again.end(), data),
          "written bytes differ from the input");
    RoundRecording cut = marker();
    check(!decode_replay(data, size - 1, cut, reason), "a cut recording accepted");
    check(reason.rfind("cut short", 0) == 0, "a cut recording not called cut short");
    check(untouched(cut), "refusal of a cut recording changed it");
    return 0;
}
