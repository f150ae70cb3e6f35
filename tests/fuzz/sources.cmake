# The game sources each fuzz target reads, and the libraries they need beyond
# nlohmann-json, shared by the fuzzing build and the corpus replay of the
# ordinary build. QB_ROOT is the repository.
set(QB_FUZZ_STATE_SOURCES
  ${QB_ROOT}/record/serializer.cpp ${QB_ROOT}/record/nrbf_reader.cpp ${QB_ROOT}/record/nrbf_writer.cpp
  ${QB_ROOT}/record/save_json.cpp ${QB_ROOT}/state/record_repair.cpp ${QB_ROOT}/engine/datetime.cpp)
set(QB_FUZZ_TARGETS save_text record_json script settings leaderboard_answer economy)
set(QB_FUZZ_SOURCES_save_text ${QB_FUZZ_STATE_SOURCES})
set(QB_FUZZ_SOURCES_record_json ${QB_FUZZ_STATE_SOURCES})
set(QB_FUZZ_SOURCES_script ${QB_ROOT}/app/play/script.cpp ${QB_ROOT}/engine/quit_signal.cpp
  ${QB_ROOT}/engine/datetime.cpp ${QB_ROOT}/engine/number_text.cpp)
set(QB_FUZZ_SOURCES_settings ${QB_ROOT}/adapters/desktop/file_settings.cpp ${QB_ROOT}/adapters/desktop/safe_file.cpp
  ${QB_ROOT}/engine/toml_guard.cpp ${QB_ROOT}/engine/number_text.cpp)
set(QB_FUZZ_SOURCES_leaderboard_answer ${QB_ROOT}/services/leaderboard_protocol.cpp
  ${QB_ROOT}/engine/number_text.cpp
  ${QB_ROOT}/adapters/crypto/direct_crypto.cpp ${QB_ROOT}/adapters/crypto/openssl_crypto.cpp)
set(QB_FUZZ_LIBS_settings tomlplusplus::tomlplusplus)
set(QB_FUZZ_SOURCES_economy ${QB_ROOT}/app/sim/economy_file.cpp ${QB_ROOT}/app/sim/sim_files.cpp
  ${QB_ROOT}/adapters/desktop/safe_file.cpp
  ${QB_ROOT}/engine/toml_guard.cpp ${QB_ROOT}/rules/economy.cpp ${QB_ROOT}/rules/objects_manager.cpp
  ${QB_ROOT}/rules/constants.cpp ${QB_ROOT}/engine/number_text.cpp)
set(QB_FUZZ_LIBS_economy tomlplusplus::tomlplusplus)
set(QB_FUZZ_LIBS_leaderboard_answer OpenSSL::Crypto)
