BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all dipendenze configura test demo fuzz bench clean

all: configura
	cmake --build $(BUILD) -j $(JOBS) --target controllo

dipendenze:
	@scripts/dipendenze.sh

configura: dipendenze
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

test: configura
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	@scripts/demo.sh $(BUILD)/controllo

bench: configura
	cmake --build $(BUILD) -j $(JOBS) --target controllo_bench
	$(BUILD)/controllo_bench

fuzz: dipendenze
	@scripts/fuzz.sh

clean:
	rm -rf $(BUILD) build-*
