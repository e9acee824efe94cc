#!/usr/bin/env bash
# The second test stage: the tests and fuzz targets built with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize), run as
# the first stage runs them. Any report fails the test that caused it.
#
# Usage: scripts/test-sanitized.sh [ctest arguments, e.g. -L fuzz or -R core]
#            every test and fuzz target
#        scripts/test-sanitized.sh --ci
#            the subset the test command runs: the code that reads what comes
#            from the network (HTTP client, cloud documents and errors, the
#            agent's answers, LAN beacons, live frames, settings and update
#            files) and the development stack's HTTP parsing, documents and
#            relay, with every fuzz target
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# One compile per core: each compile is large with the precompiled headers,
# and Ninja's default of two more than the cores made a cold build slower.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
source "$root/scripts/sanitizer-env.sh"

ci_tests=(test_velstrom_env test_formatting test_deployment_settings test_http_client test_streamed_upload
    test_preferences test_velstrom_error test_auth_error_messages test_string_tables test_backend_functions
    test_cloud_account test_firestore_value test_document_store test_file_store test_cloud_clients_on_devcloud
    test_agent_api test_pc_data_service test_pc_catalog_service test_agent_sim test_activity_feed_loader
    test_relay test_devcloud_documents test_devcloud_access_requests test_sim_multipart_receiver
    test_lan_pc_discovery test_receiving_rules test_phone_link_bad_input test_automations_bad_input
    fuzz_agent_pc fuzz_agent_phone fuzz_lan fuzz_cloud_documents fuzz_cloud_answers fuzz_live_frame
    fuzz_devstack_http fuzz_relay)

if [[ "${1:-}" == "--ci" ]]; then
    shift
    "$root/scripts/setup.sh" --packages-only
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
    echo "== Configuring (sanitize)"
    cmake --preset sanitize -S "$root" > /dev/null
    echo "== Building the sanitized subset (${#ci_tests[@]} programs)"
    # The programs the tests start as children come with their targets.
    cmake --build --preset sanitize --target "${ci_tests[@]}" velstrom-devcloud velstrom-agent-sim
    pattern="^($(IFS='|'; echo "${ci_tests[*]}"))\$"
    set -- -R "$pattern" "$@"
else
    "$root/scripts/setup.sh" sanitize
fi

echo "== Running tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export QT_QPA_PLATFORM=offscreen
unset VELSTROM_DEPLOYMENT
ctest --preset sanitize --no-tests=error "$@"
