/*
 * Keeps players in a singly linked list that owns them, and moves inactive ones out of the roster
 * and back. A walk starts with rewind, then follows current with advance or remove_current; prev_
 * trails cursor_ so that a removal can relink without searching. Rewind again after push_front or
 * remove_at, which leave the cursor as it was.
 */
#include "game/player_list.h"

#include "game/player.h"

#include <utility>

PlayerList::PlayerList() : head_(nullptr), cursor_(nullptr), prev_(nullptr), count_(0)
{}

PlayerList::~PlayerList()
{
    for (int32_t n = count_; n > 0; --n)
        remove_at(0);
}

void PlayerList::push_front(Player *player)
{
    // The old head becomes the new node's successor, so nothing is lost.
    // cppcheck-suppress publicAllocationError
    head_ = new PlayerNode{player, head_};
    ++count_;
}

bool PlayerList::remove_at(int32_t index)
{
    if (index < 0 || index >= count_)
        return false;
    PlayerNode *before = nullptr;
    PlayerNode *node = head_;
    for (int32_t i = 0; i < index; ++i) {
        before = node;
        node = node->next;
    }
    (before ? before->next : head_) = node->next;
    delete node->player;
    delete node;
    --count_;
    return true;
}

Player *PlayerList::at(int32_t index) const
{
    if (index < 0 || index >= count_)
        return nullptr;
    PlayerNode *node = head_;
    for (int32_t i = 0; i < index; ++i)
        node = node->next;
    return node->player;
}

void PlayerList::rewind()
{
    cursor_ = head_;
    prev_ = nullptr;
}

Player *PlayerList::current() const
{
    return cursor_->player;
}

void PlayerList::advance()
{
    prev_ = cursor_;
    cursor_ = cursor_->next;
}

void PlayerList::remove_current()
{
    PlayerNode *node = cursor_;
    (prev_ ? prev_->next : head_) = node->next;
    // prev_ stays put, as its node now precedes the new cursor_.
    cursor_ = node->next;
    delete node->player;
    delete node;
    --count_;
}

void PlayerList::swap(PlayerList &other)
{
    std::swap(head_, other.head_);
    std::swap(cursor_, other.cursor_);
    std::swap(prev_, other.prev_);
    std::swap(count_, other.count_);
}

// Moves the cursor's player to the front of to, as a copy, and removes the
// original; the cursor then stands on the next player.
static void move_current_to_front(PlayerList &from, PlayerList &to)
{
    // The copy must come first, since remove_current deletes the original; pointers to the old
    // Player go stale here.
    to.push_front(new Player(*from.current()));
    from.remove_current();
}

void split_inactive(PlayerList &roster, PlayerList &inactive)
{
    roster.rewind();
    // The count is taken once because removals lower it. With b and d inactive, A b C d leaves A
    // C, and inactive gets d b.
    for (int32_t n = roster.count(); n > 0; --n) {
        if (roster.current()->is_active())
            roster.advance();
        else
            move_current_to_front(roster, inactive);
    }
}

void merge_back(PlayerList &roster, PlayerList &inactive)
{
    roster.rewind();
    for (int32_t n = roster.count(); n > 0; --n)
        move_current_to_front(roster, inactive);
    // Roster A C with inactive d b: the moves build C A d b, which the swap hands to roster along
    // with inactive's cursor.
    roster.swap(inactive);
}
