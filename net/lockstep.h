// The lockstep bookkeeping of one machine in one round, with no sockets and
// no clock of its own: which commands of which worms are held for which
// steps, what each other machine has acknowledged, what to send it next,
// when a step may run, when to show a wait, when the host drops a silent
// machine, and whether the state checks agree. Every time is a millisecond
// count the caller passes in, so the same calls give the same answers.
//
// Machines form a star: machine 0 is the host. A joiner sends its own
// worms' commands to the host; the host sends every machine's commands to
// every other machine. Each packet carries every change its receiver has
// not acknowledged, so a lost packet costs nothing but the wait for the
// next one. The first D steps of a round (D the input delay) are
// STEER_NONE for every worm, as no one could have seen the round before
// them: every machine holds them from the start, so no machine waits for
// another before step D.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/wire.h"

// A wait for another machine's commands is shown after this long, and the
// host drops a machine it has not heard from for this long.
constexpr uint32_t NET_WAIT_SHOWN_MS = 500;
constexpr uint32_t NET_DROP_SILENCE_MS = 3000;
// Steps past the last step run that a machine may hold commands for; more
// is refused (a peer cannot make another machine grow without bound).
constexpr uint32_t NET_AHEAD_STEPS_MAX = 4096;
// State checks are made every this many steps.
constexpr uint32_t NET_CHECK_INTERVAL = 32;
// Checks the host keeps to compare, its own and each machine's early ones.
constexpr size_t NET_CHECKS_KEPT = 64;

// One machine's link to the host as measured: round trip and its jitter.
struct NetLinkFigures {
    uint32_t round_trip_ms;
    uint32_t jitter_ms;
};

// The input delay D in steps for links[0..count-1] (the joiners' links to
// the host; the host's own is nothing) when commands are sent at most once
// per send_ms: the worst relayed path (half the round trips of its two
// ends; a joiner alone reaches the host in half its own; the host relays
// each packet as it comes), the time commands wait to be sent (what send_ms
// exceeds a step by at the machine that made them), twice the largest
// jitter, and one step (the receiver takes them at its next tick), in whole
// steps rounded up, at least 1 and at most 255. step_ms below 1 counts as 1.
int net_input_delay(const NetLinkFigures *links, int count, int step_ms, int send_ms);

// The offset of the arena slice sent with the check at step: every machine
// picks the same one, and successive checks walk the whole arena. 0 when
// the arena is no longer than the slice.
uint32_t net_check_slice_offset(uint32_t step, uint32_t arena_bytes, uint32_t slice_bytes);

// FNV-1a, 64 bits: the hash of the round state that checks carry.
class NetStateHash {
public:
    NetStateHash() : value_(0xcbf29ce484222325ull) {}
    void add_bytes(const void *data, size_t size);
    void add_u32(uint32_t value);
    uint64_t value() const { return value_; }

private:
    uint64_t value_;
};

class Lockstep {
public:
    // A round of start's players as machine local (0 is the host); no
    // commands held, every machine heard from at now_ms.
    Lockstep(const NetRoundStart &start, uint8_t local, uint32_t now_ms);

    uint8_t local() const { return local_; }
    bool is_host() const { return local_ == 0; }
    int worm_count() const { return static_cast<int>(machine_of_.size()); }
    // The machine that steers worm (worm in 0..worm_count()-1).
    uint8_t machine_of(int worm) const { return machine_of_[worm]; }

    // Holds this machine's own commands for step, one per worm of this
    // machine in worm order (count must be that number). Steps must come
    // one after the other from 0: false (nothing held) for any other step
    // or count. Below the input delay every command is held as STEER_NONE,
    // whatever is given.
    bool set_local(uint32_t step, const SteerCommand *commands, int count);
    // The next step set_local expects.
    uint32_t local_steps() const { return held_[local_]; }

    // Takes what a batch adds: false (nothing taken) when the batch is of
    // this machine or of one not in the round, names a worm of another
    // machine, leaves out a worm of its machine, or starts after the steps
    // held (a gap: the sender will send again from the acknowledgement).
    // Steps at or beyond NET_AHEAD_STEPS_MAX past the last step run are
    // left out. A batch of steps already held changes nothing.
    bool take_batch(const NetBatch &batch);
    // Every command of machine's worms for the steps below this is held:
    // the input delay at least for every other machine.
    uint32_t held(uint8_t machine) const { return held_[machine]; }

    // True when every command step needs is held: that of each worm alive at
    // step whose machine was not dropped at or before step.
    bool ready(uint32_t step) const;
    // The command of worm at step: what its machine sent; STEER_NONE for a
    // step not held, a worm that crashed or was dropped by step, or a worm
    // outside the round.
    SteerCommand command(int worm, uint32_t step) const;
    // The worm crashed in step: from that step on it needs no command.
    void note_crash(int worm, uint32_t step);
    // The session has run step: later steps only may be asked about for
    // the wait, and the window of NET_AHEAD_STEPS_MAX moves on.
    void step_done(uint32_t step);
    // The first step past that window: no command for it or later is held.
    uint32_t window_end() const;

    // Acknowledgements. The commands packet for machine to: every machine's
    // commands this machine relays to it (a joiner its own, the host those
    // of all others), each from the step to acknowledged last, at most
    // NET_BATCH_ENTRIES_MAX entries and NET_BATCH_STEPS_MAX steps a batch.
    // False when to holds all of it already.
    bool commands_for(uint8_t to, NetCommands &out) const;
    // What this machine holds of every machine's commands, for machine to:
    // numbered (each call is one more sent to it), with the count of to's
    // own acknowledgements found missing (lost_from(to)).
    NetAck ack(uint8_t to);
    // to says it holds ack's steps. Figures above what this machine holds
    // are taken as what it holds; an acknowledgement never goes back. Its
    // number tells what of from's went missing on the way.
    void take_ack(uint8_t from, const NetAck &ack);
    // The acknowledgements of from skipped in the numbers of those that
    // came, from the first that came (those before it were sent before
    // this machine began the round; one that comes after a later one was
    // counted as lost already), at most 65535: datagrams of from's link to
    // this machine lost.
    uint16_t lost_from(uint8_t from) const { return lost_[from]; }
    uint32_t acked(uint8_t to, uint8_t machine) const { return acked_[to][machine]; }

    // Silence and drops. A packet came from machine at now_ms.
    void note_heard(uint8_t machine, uint32_t now_ms);
    // Every machine heard from, and its commands come, at now_ms (after
    // this machine's own stall, which is no one else's silence).
    void heard_all(uint32_t now_ms);
    // The host only: the first machine in the round (not the host, not
    // dropped) not heard from for NET_DROP_SILENCE_MS, or that holds up the
    // step the host runs next with a command it owes and has sent no new
    // command for as long (acknowledgements alone keep no one in), to drop
    // at the step one past the last command the host holds of it (the
    // input delay at least: no machine can have run that step). False when
    // there is none, and on a joiner.
    // A machine owes a command only from when the round could go on
    // without it: the wait for another machine is not its stall.
    bool drop_due(uint32_t now_ms, uint8_t &machine, uint32_t &step) const;
    // The host, once a tick before drop_due: notes when the round last ran
    // further than at the look before.
    void note_went_on(uint32_t now_ms);
    // Machine's worms crash at step (their commands before it still
    // count). A second drop of one machine keeps the earlier step.
    void drop(uint8_t machine, uint32_t step);
    bool dropped(uint8_t machine) const { return drop_step_[machine] != NO_STEP; }
    uint32_t drop_step(uint8_t machine) const { return drop_step_[machine]; }

    // The worm whose missing command holds step up, once the session has
    // waited for step NET_WAIT_SHOWN_MS or longer (from its first call with
    // step); -1 when step is ready or the wait is shorter.
    int waiting_for(uint32_t step, uint32_t now_ms);

    // Checks. The check machine made (the host's own included); the host
    // compares each with its own of the same step. A check older than the
    // host's last NET_CHECKS_KEPT, or beyond that many ahead of them, is
    // left out.
    void take_check(uint8_t machine, const NetCheck &check);
    // True, with machine and step set, when a machine not dropped made a
    // check that differs from the host's: the one whose step is earliest,
    // and that step.
    bool disagreement(uint8_t &machine, uint32_t &step) const;

    static constexpr uint32_t NO_STEP = UINT32_MAX;

private:
    struct Change {
        uint32_t step;
        SteerCommand command;
    };
    struct Check {
        uint32_t step;
        uint64_t hash;
        uint32_t slice_offset;
        std::vector<uint8_t> slice;
        bool operator==(const Check &o) const
        {
            return step == o.step && hash == o.hash && slice_offset == o.slice_offset &&
                   slice == o.slice;
        }
    };

    bool in_round(uint8_t machine) const;
    bool needed(int worm, uint32_t step) const;
    void hold(int worm, uint32_t step, SteerCommand command);
    SteerCommand held_command(int worm, uint32_t step) const;
    bool batch_of(uint8_t machine, uint32_t from, NetBatch &out) const;
    void compare(uint8_t machine, const Check &mine, const Check &theirs);
    bool owes(uint8_t machine) const;

    uint8_t local_;
    uint32_t delay_;
    std::vector<uint8_t> machine_of_;
    std::vector<std::vector<Change>> changes_;
    std::vector<uint32_t> dead_from_;
    uint32_t held_[NET_MACHINES_MAX];
    uint32_t acked_[NET_MACHINES_MAX][NET_MACHINES_MAX];
    uint32_t heard_[NET_MACHINES_MAX];
    uint32_t progress_[NET_MACHINES_MAX]; // when its held commands last grew
    uint32_t ran_seen_ = 0;               // ran_ at the last note_went_on
    uint32_t went_on_ms_ = 0;             // when ran_ last grew, by note_went_on
    uint16_t acks_sent_[NET_MACHINES_MAX];
    uint16_t acks_seen_[NET_MACHINES_MAX]; // the latest number that came
    bool any_ack_[NET_MACHINES_MAX];
    uint16_t lost_[NET_MACHINES_MAX];
    uint32_t drop_step_[NET_MACHINES_MAX];
    bool present_[NET_MACHINES_MAX];
    uint32_t ran_;
    uint32_t wait_step_;
    uint32_t wait_since_;
    std::vector<Check> host_checks_;
    std::vector<std::pair<uint8_t, Check>> early_checks_;
    uint32_t disagree_step_[NET_MACHINES_MAX];
};
