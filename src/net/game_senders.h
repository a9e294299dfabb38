#pragma once
// What the local player tells the others while a session runs, sent from
// the per-frame update: the bullets fired and the impacts made since the
// last send, the whole model's state five times a second, and a notice of
// the player's counters whenever one of them changes.
//
// Bullets and impacts wait while a model state went out less than
// stateInterval / 3 ago, and nothing is sent unless a physics step has run
// since the last send (sendReady), so a paused game stays quiet.

#include <cstdint>

// Set after every physics step; cleared by whichever sender sends.
extern uint8_t sendReady;
// When the last model state went out (ms); the bullet and impact senders
// wait a third of the interval after it.
extern uint32_t lastStateSendTime;
extern uint32_t lastFullStateTime;
inline constexpr uint32_t stateInterval = 200;

// The network sends of one frame, at `nowMs`: bullets, impacts, the model
// state and the root position, in that order. Nothing without a running
// session (a player count above 0) or while sendReady is clear.
void sendGameMessages(uint32_t nowMs);

// The counters a playerStats notice announces.
enum class StatsCounter { inits, resets, yForces, crushes };

// One more of `counter` in localPlayerStats, and the 48-byte notice to
// every player; both only while a session runs.
void sendStatsNotice(StatsCounter counter);

// The counters as Start leaves them: marker and frame-rate word set
// (setting << 16 + 30), crushes, inits, resets, yForces and the trailing
// bytes zero; arms as it is.
void resetLocalPlayerStats(int frameRateSetting);

// Sender times back to 0, sendReady clear and the shots and impacts made so
// far marked as sent: what a session's Start leaves.
void resetGameSenders();
