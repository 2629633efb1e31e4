// The roster container: a singly linked list that owns its players, with a
// count and one built-in cursor for walks, plus the split and merge that the
// main flow runs around play.
#pragma once
#include <cstdint>

class Player;

struct PlayerNode {
    Player *player;
    PlayerNode *next;
};

class PlayerList {
public:
    PlayerList();
    // Destroys every node and its player.
    ~PlayerList();
    PlayerList(const PlayerList &) = delete;
    PlayerList &operator=(const PlayerList &) = delete;

    // Takes ownership of player and puts it at the head. Cursor untouched.
    void push_front(Player *player);
    // Destroys the player at index and returns true; false (nothing changed)
    // when index is outside 0..count-1. Cursor untouched.
    bool remove_at(int32_t index);
    // The player at index, or null when index is outside 0..count-1.
    Player *at(int32_t index) const;

    // Cursor walk: rewind, then current/advance while the cursor is valid.
    void rewind();
    // The cursor's player; the cursor must not be past the end.
    Player *current() const;
    void advance();
    // Destroys the cursor's player and moves the cursor to the next node.
    void remove_current();
    // Exchanges the whole contents (all four fields) with other.
    void swap(PlayerList &other);

    int32_t count() const { return count_; }
    PlayerNode *head() const { return head_; }

private:
    PlayerNode *head_;
    PlayerNode *cursor_;
    PlayerNode *prev_;
    int32_t count_;
};

// Moves the inactive players of roster to the front of inactive (reversed);
// the roster keeps the active ones in their order.
void split_inactive(PlayerList &roster, PlayerList &inactive);

// Moves everyone back: the roster becomes its own players reversed followed
// by the inactive list's players; inactive ends empty.
void merge_back(PlayerList &roster, PlayerList &inactive);
