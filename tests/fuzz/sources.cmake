# The game sources each fuzz target reads, and the libraries they need beyond
# nlohmann-json, shared by the fuzzing build and the corpus replay of the
# ordinary build. QB_ROOT is the repository.
set(QB_FUZZ_STATE_SOURCES
  ${QB_ROOT}/state/serializer.cpp ${QB_ROOT}/state/nrbf_reader.cpp ${QB_ROOT}/state/nrbf_writer.cpp
  ${QB_ROOT}/state/save_json.cpp ${QB_ROOT}/state/record_repair.cpp ${QB_ROOT}/platform/datetime.cpp)
set(QB_FUZZ_TARGETS save_text record_json script settings leaderboard_answer)
set(QB_FUZZ_SOURCES_save_text ${QB_FUZZ_STATE_SOURCES})
set(QB_FUZZ_SOURCES_record_json ${QB_FUZZ_STATE_SOURCES})
set(QB_FUZZ_SOURCES_script ${QB_ROOT}/app/script.cpp ${QB_ROOT}/platform/quit_signal.cpp
  ${QB_ROOT}/platform/datetime.cpp)
set(QB_FUZZ_SOURCES_settings ${QB_ROOT}/platform/desktop/file_settings.cpp)
set(QB_FUZZ_SOURCES_leaderboard_answer ${QB_ROOT}/services/leaderboard_protocol.cpp
  ${QB_ROOT}/platform/crypto/direct_crypto.cpp ${QB_ROOT}/platform/crypto/openssl_crypto.cpp)
set(QB_FUZZ_LIBS_settings tomlplusplus::tomlplusplus)
set(QB_FUZZ_LIBS_leaderboard_answer OpenSSL::Crypto)
