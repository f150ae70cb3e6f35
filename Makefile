# Two commands: `make run` plays, `make test` runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

WEB_DIR ?= build-web
WEB_PORT ?= 8080
SANITIZE_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
SECONDS ?= 60
FUZZ_TARGETS = save_text record_json script settings leaderboard_answer economy
WINDOW_TESTS = Window|Redraw|SettledLayer|TurnedPictures|Screenshot|WheelPicture|e2e\.|window\.|browser\.
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

PREFIX ?= /usr/local

.PHONY: run test build deps configure bench clean crash-test fuzz test-sanitize install uninstall web serve-web

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/quobbel

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The game, its modules, menu entry, icons and the reminders' user timer
# (enabled for you when PREFIX is under your home), e.g. PREFIX=~/.local.
install: build
	./scripts/desktop-install.sh install "$(PREFIX)" $(BUILD_DIR)

uninstall:
	./scripts/desktop-install.sh uninstall "$(PREFIX)" $(BUILD_DIR)

bench: build
	./$(BUILD_DIR)/bench/quobbel_bench

# The browser version in $(WEB_DIR)/site, and a static server for it on
# this machine only (http://127.0.0.1:$(WEB_PORT)/).
web: build
	JOBS=$(JOBS) ./scripts/build-web.sh $(BUILD_DIR) $(WEB_DIR)

serve-web: web
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_DIR)/site

# The game killed at random while saving, 1,000 times (make test: 200).
crash-test: build
	cd $(BUILD_DIR) && QB_CRASH_KILLS=1000 ctest -V -R 'CrashLoop' --timeout 1800

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
# the first report stops the program.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS) -O1" -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS) -O1" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200 -E '$(WINDOW_TESTS)'
	# Tests that open a real window: the video drivers SDL loads and unloads
	# keep memory no suppression can name, so leaks are not counted there.
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200 -R '$(WINDOW_TESTS)'

# Each fuzz target for SECONDS seconds (clang's libFuzzer, with ASan and
# UBSan). New inputs grow $(FUZZ_DIR)/corpus; a finding is written into
# tests/fuzz/corpus/<target>/, which make test replays: keep it there.
fuzz: deps
	cmake -S tests/fuzz -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t; \
	  ./$(FUZZ_DIR)/fuzz_$$t -max_total_time=$(SECONDS) -print_final_stats=1 \
	    -artifact_prefix=tests/fuzz/corpus/$$t/finding- $(FUZZ_DIR)/corpus/$$t tests/fuzz/corpus/$$t; \
	done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(WEB_DIR)
