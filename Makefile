# Front door: `make run` tries the editor on a demo file, `make test` proves it.
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)

BUILD := build
TEST_BUILD := build-test
CMAKE := cmake -G Ninja -Wno-dev

.PHONY: all build run test install bench fuzz clean

all: build

build:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	ninja -C $(BUILD) callback-config

# The demo works on a copy, so the tracked example never changes.
run: build
	@mkdir -p $(BUILD)/demo
	@[ -e $(BUILD)/demo/CALLBACK.CFG ] || cp examples/CALLBACK.CFG $(BUILD)/demo/
	cd $(BUILD)/demo && ../callback-config

test: build
	$(CMAKE) -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	    -DCBCFG_SANITIZE=ON -DCBCFG_TESTS=ON \
	    -DCBCFG_PROGRAM=$(CURDIR)/$(BUILD)/callback-config >/dev/null
	ninja -C $(TEST_BUILD)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

# Speed, bytes on the wire and memory, side by side with reference programs;
# writes bench/RESULTS.md. Never part of `make test`.
bench:
	bash bench/run.sh

# Coverage-guided fuzzing of the reader, the key decoder and the text box
# (clang's libFuzzer with ASan and UBSan). FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 60
fuzz:
	bash fuzz/run.sh $(FUZZ_SECONDS)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
