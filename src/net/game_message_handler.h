#pragma once
// What a player does with the game messages the others send: model states
// and root positions go into the remote-player tables, bullets and impacts
// into the pools, counters into the sender's slot, chat and ping times into
// the Network dialog's panes (through netHooks; without a dialog the lines
// are dropped and pings go unanswered), and a ping is answered.
//
// A peer may send anything. Every size, count and index is checked against
// the bytes received before anything is read or written, and a message that
// fails a check is dropped whole: the tables and pools stay exactly as they
// were. Within an accepted batch of bullets or impacts a record with a
// non-finite float is skipped on its own, and a negative power, splash size
// or range reads as 0.
//
// Handlers run on the window thread, as the session hands its events over;
// "now" for receive and ping times is when the transport took the message
// in. The impact sizes are drawn from a random sequence of the receiver's
// own, so what others send never shifts the game's own sequence (which a
// replay depends on).

#include <cstdint>

struct PeerRecord;

// The receiver's random sequence: the game's formula, its own state (1 at start).
extern uint32_t receiverRandomState;

// The largest impact power a peer's record may carry; more is cut down to
// it. An impact lives twice its power: a crush of any float power would
// otherwise live forever.
inline constexpr float maxReceivedImpactPower = 1000.0f;

// The session's receive handler (NetSession::onReceive); always 0.
int handleGameMessage(PeerRecord* record, int size, const uint8_t* data);

// Whether `bytes` of model-state records are fit to keep: whole records, at
// most 512 chips, every root's index below 512 and its position finite.
bool modelStatePayloadValid(const uint8_t* payload, int bytes);
