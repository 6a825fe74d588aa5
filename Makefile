BUILD ?= build
ASAN ?= build-asan
TSAN ?= build-tsan
JOBS ?= $(shell nproc)
# Debug information as line tables only: stack traces and sanitizer reports keep their files
# and lines, and each of the three builds `make test` makes takes a fifth less time.
RIGHE := -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_DEBUG="-g1"

.PHONY: all dipendenze configura test demo fuzz bench stress clean

all: configura
	cmake --build $(BUILD) -j $(JOBS) --target controllo

dipendenze:
	@scripts/dipendenze.sh

configura: dipendenze
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(RIGHE) -DCONTROLLO_WERROR=ON >/dev/null

# The suite runs as built for use, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and its tests that run the platform's threads under
# ThreadSanitizer; any report fails the test that caused it. After a failure, why each test
# failed is repeated below ctest's summary.
test: configura
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) || { scripts/guasti.py $(BUILD); exit 1; }
	@test -f $(ASAN)/CMakeCache.txt || cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug $(RIGHE) -DCONTROLLO_SANITIZER=ON -DCONTROLLO_WERROR=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS) --target controllo controllo_test
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) || { scripts/guasti.py $(ASAN); exit 1; }
	@test -f $(TSAN)/CMakeCache.txt || cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(RIGHE) -DCONTROLLO_TSAN=ON -DCONTROLLO_WERROR=ON >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target controllo controllo_test
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir $(TSAN) --output-on-failure -j $(JOBS) \
	  || { scripts/guasti.py $(TSAN); exit 1; }

demo: all
	@scripts/demo.sh $(BUILD)/controllo
	@scripts/demo-x11.sh $(BUILD)/controllo
	@scripts/demo-wayland.sh $(BUILD)/controllo

bench: configura
	cmake --build $(BUILD) -j $(JOBS) --target controllo_bench
	$(BUILD)/bench/controllo_bench

fuzz: dipendenze
	@scripts/fuzz.sh

stress: all
	@scripts/stress.sh $(BUILD)/controllo

clean:
	rm -rf $(BUILD) build-*
