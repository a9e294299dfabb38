/*
 * A fixed ring of slots that the network thread fills with push and the window thread drains with
 * pop, both under the owner's lock. Game data is admitted by per-room and per-sender counters.
 * Push raises them and pop lowers them by the room flag stored with each slot, so they match the
 * waiting events. Control events need only a free slot.
 */
#include "platform/net/peer_event_queue.h"

#include <cstring>

namespace {

void copyEvent(const PeerEvent& from, PeerEvent& to) {
    to.kind = from.kind;
    to.flags = from.flags;
    to.channel = from.channel;
    to.failure = from.failure;
    to.playerId = from.playerId;
    to.arrivalMs = from.arrivalMs;
    // Size is clamped to 0..maxPeerPayload and only that many data bytes are copied; the name is
    // always terminated.
    int size = from.size < 0 ? 0 : (from.size > maxPeerPayload ? maxPeerPayload : from.size);
    to.size = size;
    std::memcpy(to.name, from.name, sizeof to.name);
    to.name[peerNameBytes] = '\0';
    if (size > 0) std::memcpy(to.data, from.data, static_cast<size_t>(size));
}

// A reserve of at least one slot that leaves at least one.
int reserveOf(int slots, int reserve) { return reserve < 1 ? 1 : (reserve > slots - 1 ? slots - 1 : reserve); }

}  // namespace

// With the defaults 448/128/64: dataLimit_ 320, unreliableDataLimit_ 256, reliableShare_ (64+1)/2
// = 32, unreliableShare_ 64, floodLimit_ 192. The floor of 3 slots keeps both reserves at one or
// more.
PeerEventQueue::PeerEventQueue(int capacity, int controlReserve, int reliableReserve)
    : capacity_(capacity < 3 ? 3 : capacity),
      dataLimit_(capacity_ - reserveOf(capacity_ - 1, controlReserve)),
      unreliableDataLimit_(dataLimit_ - reserveOf(dataLimit_, reliableReserve)),
      reliableShare_((dataLimit_ - unreliableDataLimit_ + 1) / 2),
      unreliableShare_(unreliableDataLimit_ < 4 ? 1 : unreliableDataLimit_ / 4),
      floodLimit_(unreliableDataLimit_ - unreliableShare_),
      slots_(new PeerEvent[capacity_]),
      inReliableRoom_(new bool[capacity_]()) {}

PeerEventQueue::~PeerEventQueue() {
    delete[] slots_;
    delete[] inReliableRoom_;
}

// An entry is free while both its counts are 0. Claiming a free one only sets its id, so a push
// that then drops leaves it free.
PeerEventQueue::SenderCount* PeerEventQueue::findSender(uint32_t playerId, bool orFree) {
    SenderCount* free = nullptr;
    for (SenderCount& s : senders_) {
        const bool used = s.count > 0 || s.unreliable > 0;
        if (used && s.playerId == playerId) return &s;
        if (!used && free == nullptr) free = &s;
    }
    if (!orFree || free == nullptr) return nullptr;
    free->playerId = playerId;
    return free;
}

bool PeerEventQueue::push(const PeerEvent& event) {
    bool wasEmpty = false;
    {
        std::lock_guard<std::recursive_mutex> guard(*lock_);
        const bool data = event.kind == PeerEventKind::received;
        bool fits = count_ < capacity_, reliableRoom = false;
        if (data) {
            // With no entry left to count it by, a sender gets no room.
            SenderCount* sender = findSender(event.playerId, true);
            // The reliable room takes only data off the game channel, up to the sender's share and
            // the reliable reserve (dataLimit_ - unreliableDataLimit_).
            reliableRoom = sender != nullptr && event.channel != gameChannel && sender->count < reliableShare_ &&
                           reliableRoomUsed_ < dataLimit_ - unreliableDataLimit_;
            if (sender == nullptr) {
                fits = false;
            } else if (!reliableRoom) {
                // With the defaults, a sender's first two unreliable-room events fit while that
                // room holds under 256. Its third game-channel event needs fewer than 64 of its
                // own there, and the room under 192.
                const bool sure = sender->unreliable < sureRoomPerSender;
                // Past its share, a sender's reliable data (a burst of lines
                // held for a joiner, perhaps) may fill what the first few of
                // each sender leave; unreliable data, its quarter of that.
                const bool own = event.channel != gameChannel || sender->unreliable < unreliableShare_;
                fits = sure ? unreliableRoomUsed_ < unreliableDataLimit_ : own && unreliableRoomUsed_ < floodLimit_;
            }
            fits = fits && count_ < dataLimit_;
            if (fits) {
                ++(reliableRoom ? sender->count : sender->unreliable);
                ++(reliableRoom ? reliableRoomUsed_ : unreliableRoomUsed_);
            }
        }
        if (!fits) {
            ++dropped_;
            return false;
        }
        // Ring index: head_ 446 with count_ 5 and capacity 448 gives slot 3.
        const int at = (head_ + count_) % capacity_;
        copyEvent(event, slots_[at]);
        // Remembered so pop lowers the same counters push raised.
        inReliableRoom_[at] = reliableRoom;
        wasEmpty = count_ == 0;
        ++count_;
    }
    // Called after the guard's scope ends, so the wake function runs without the lock held.
    if (wasEmpty && wake_ != nullptr) wake_();
    return true;
}

bool PeerEventQueue::pop(PeerEvent& out) {
    std::lock_guard<std::recursive_mutex> guard(*lock_);
    if (count_ == 0) return false;
    copyEvent(slots_[head_], out);
    const bool reliableRoom = inReliableRoom_[head_];
    head_ = (head_ + 1) % capacity_;
    --count_;
    if (out.kind == PeerEventKind::received) {
        SenderCount* sender = findSender(out.playerId, false);
        // A sender entry whose counts both reach 0 becomes free again.
        if (sender != nullptr) --(reliableRoom ? sender->count : sender->unreliable);
        --(reliableRoom ? reliableRoomUsed_ : unreliableRoomUsed_);
    }
    return true;
}

void PeerEventQueue::clear() {
    std::lock_guard<std::recursive_mutex> guard(*lock_);
    head_ = 0;
    count_ = 0;
    reliableRoomUsed_ = 0;
    unreliableRoomUsed_ = 0;
    // dropped_ is kept, so droppedData counts across clears.
    for (SenderCount& s : senders_) s = SenderCount{};
}

int PeerEventQueue::count() {
    std::lock_guard<std::recursive_mutex> guard(*lock_);
    return count_;
}

int PeerEventQueue::droppedData() {
    std::lock_guard<std::recursive_mutex> guard(*lock_);
    return dropped_;
}
