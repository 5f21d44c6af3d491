# Entry points: `make run` builds the app and starts it on its demo meter,
# `make test` builds a sanitized tree and runs every test headless, `make package`
# builds the Debian package.
BUILD_DIR      ?= build
TEST_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
PACKAGE_BUILD_DIR ?= build-package
# The tests of the threaded code, run a second time under ThreadSanitizer.
TSAN_TESTS     := threads_tests
JOBS           ?= $(shell nproc)
CMAKE_FLAGS    ?=

.PHONY: run test build deps bench package format clean

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what the window needs (the program and its manual), not the tests.
run: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target orvex user_manual
	$(BUILD_DIR)/src/app/orvex --demo

$(TEST_BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON $(CMAKE_FLAGS)

$(TSAN_BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(TSAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=thread -DORVEX_BUILD_BENCH=OFF $(CMAKE_FLAGS)

test: deps $(TEST_BUILD_DIR)/build.ninja $(TSAN_BUILD_DIR)/build.ninja
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
	cd $(TEST_BUILD_DIR) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --no-tests=error -j $(JOBS)
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_BUILD_DIR) && QT_QPA_PLATFORM=offscreen \
	  TSAN_OPTIONS=halt_on_error=1:die_after_fork=0:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --output-on-failure --no-tests=error -j $(JOBS) -L threads

# Installed under /usr, so the paths inside the package (the systemd unit's, the
# man pages') are those of the installed files. No tests or benchmarks to build.
$(PACKAGE_BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(PACKAGE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_INSTALL_PREFIX=/usr -DORVEX_BUILD_TESTS=OFF -DORVEX_BUILD_BENCH=OFF $(CMAKE_FLAGS)

package: deps $(PACKAGE_BUILD_DIR)/build.ninja
	cmake --build $(PACKAGE_BUILD_DIR) -j $(JOBS)
	cd $(PACKAGE_BUILD_DIR) && cpack -G DEB
	@ls -l $(PACKAGE_BUILD_DIR)/*.deb

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(TSAN_BUILD_DIR) $(PACKAGE_BUILD_DIR)
