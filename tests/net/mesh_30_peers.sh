#!/usr/bin/env bash
# The namespace test at the session's full size: 30 peers, each in its own
# namespace behind the slow, lossy forwarder. Not part of ctest (it takes a
# minute or two and wants more cores than CI has); run it by hand:
#   bash tests/net/mesh_30_peers.sh build/release/qv_net_peer
MESH_PEERS=30 exec bash "$(dirname "$0")/mesh_namespace_test.sh" "$@"
