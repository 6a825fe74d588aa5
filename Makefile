BUILD ?= build
ASAN ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all dipendenze configura test demo fuzz bench stress clean

all: configura
	cmake --build $(BUILD) -j $(JOBS) --target controllo

dipendenze:
	@scripts/dipendenze.sh

configura: dipendenze
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The suite runs twice: as built for use, and under AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test that caused it.
test: configura
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@test -f $(ASAN)/CMakeCache.txt || cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DCONTROLLO_SANITIZER=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS) --target controllo controllo_test
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

demo: all
	@scripts/demo.sh $(BUILD)/controllo
	@scripts/demo-x11.sh $(BUILD)/controllo

bench: configura
	cmake --build $(BUILD) -j $(JOBS) --target controllo_bench
	$(BUILD)/bench/controllo_bench

fuzz: dipendenze
	@scripts/fuzz.sh

stress: all
	@scripts/stress.sh $(BUILD)/controllo

clean:
	rm -rf $(BUILD) build-*
