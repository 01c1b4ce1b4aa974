# Front door: `make run` tries the editor on a demo file, `make test` proves it.
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)

BUILD := build
TEST_BUILD := build-test
CMAKE := cmake -G Ninja -Wno-dev

.PHONY: all build build-packages run test install uninstall deb bench \
	bench-results fuzz clean check-bare-root check-harness

all: build

# The Debian packages of tools/packages.txt (`make test` takes all but the
# benchmarks'): installed when missing (as root), or the apt-get line
# printed and the make stopped.
build-packages:
	@tools/need-packages build

build: build-packages
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	ninja -C $(BUILD)

# The demo works on a copy, so the tracked example never changes.
run: build
	@mkdir -p $(BUILD)/demo
	@[ -e $(BUILD)/demo/CALLBACK.CFG ] || cp examples/CALLBACK.CFG $(BUILD)/demo/
	cd $(BUILD)/demo && ../callback-config

test:
	@tools/need-packages
	@$(MAKE) --no-print-directory build
	$(CMAKE) -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	    -DCBCFG_SANITIZE=ON -DCBCFG_TESTS=ON \
	    -DCBCFG_PROGRAM=$(CURDIR)/$(BUILD)/callback-config >/dev/null
	ninja -C $(TEST_BUILD)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

# Speed, bytes on the wire and memory, side by side with reference programs;
# writes build-bench/RESULTS.md. Never part of `make test`. bench-results
# keeps that report as bench/RESULTS.md, the copy in the repository: only
# on purpose, so that a plain `make bench` leaves the tree as it was.
bench:
	bash bench/run.sh

bench-results: bench
	cp build-bench/RESULTS.md bench/RESULTS.md

# Coverage-guided fuzzing of the reader, the key decoder and the text box
# (clang's libFuzzer with ASan and UBSan). FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 60
fuzz:
	bash fuzz/run.sh $(FUZZ_SECONDS)

# The program stripped, the manual gzipped, the copyright and the example
# (packaging/package.cmake). What was written is recorded under
# $(DESTDIR)$(PREFIX) itself (tools/install-record), so that uninstall
# removes exactly that, also after `make clean`, given the same DESTDIR and
# PREFIX.
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip
	@tools/install-record write "$(DESTDIR)" "$(PREFIX)" \
	    $(BUILD)/install_manifest.txt

uninstall:
	@tools/install-record remove "$(DESTDIR)" "$(PREFIX)"

# build/callback-config_VERSION_ARCH.deb. MAINTAINER="Name <address>" names
# its maintainer; without it, packaging/maintainer.cmake takes Debian's
# DEBFULLNAME and DEBEMAIL, then git's identity, and refuses a placeholder.
# A failed make leaves no package behind, neither its own nor an older one.
# The umask is the package's own, since cpack gives the folders it installs
# and the members of the .deb the modes they are made with.
export MAINTAINER
deb: build
	@rm -f $(BUILD)/callback-config_*.deb
	cd $(BUILD) && umask 022 && cpack -G DEB || \
	    { rm -f callback-config_*.deb; exit 1; }

# The end-to-end harness's own test: the whole end-to-end suite again, in a
# copy of the tree whose form shows a text changed (TEXT, the bottom hint
# unless given), must fail only where a test checks that text, naming it,
# and never by a wait that ran out. Not part of `make test`: it runs the
# whole end-to-end suite a second time, beside the first.
check-harness:
	@tools/need-packages
	/usr/bin/python3 tests/e2e/check_changed_text.py $(if $(TEXT),"$(TEXT)")

# The README's two commands in a bare Debian 12 root made with debootstrap,
# as root (tools/check-bare-root). Never part of `make test`: it fetches a
# whole root from Debian's mirror.
check-bare-root:
	tools/check-bare-root $(BARE_ROOT)

# Every folder a target above makes: the builds of run, test, bench and fuzz.
clean:
	rm -rf $(BUILD) $(TEST_BUILD) build-bench build-fuzz
