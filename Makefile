# The one entry point: `make run` and `make test` install what is missing, build, and go.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
CTEST_FLAGS ?=

.PHONY: deps configure build run test package clean

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR)

run: build
	$(BUILD_DIR)/velloby

test: build
	scripts/test-desktop.sh ctest --test-dir $(BUILD_DIR) --output-on-failure -j2 $(CTEST_FLAGS)

# A Debian package of the current build in $(BUILD_DIR)/packages/.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR)
