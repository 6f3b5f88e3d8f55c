# The steps of CI and what each waits for; .ci/run installs the packages,
# then runs this with make -j, which runs at once every step whose
# prerequisites are done, and starts no new step once one has failed. Each
# recipe is one .ci/step: its log in build/ci/STEP.log, its verdict and
# the end of its log printed when it ends. The steps are listed longest
# first, for make starts them in that order.
STEP := .ci/step
FUZZ_SECONDS ?= 60
# The fuzz targets, one step each; the fuzz build must list the same.
FUZZ_TARGETS := fuzz_fb_realpath_plain fuzz_fb_realpath_follow fuzz_mapping_chdir_pathfile \
    fuzz_mapping_chdir_named fuzz_tTflag
CROSS := arm64 armel armhf mips64el mipsel ppc64el s390x riscv64
# The architectures whose Debian toolchain has AddressSanitizer: their asan
# build is built, not run (its programs do not run under qemu-user).
CROSS_ASAN := arm64 armel armhf ppc64el s390x riscv64
# The architectures whose package Debian's cross route builds (Debian 12
# has no libc6:riscv64).
CROSS_PACKAGE := arm64 armel armhf mips64el mipsel ppc64el s390x
# The host's workflows beside the README's test command.
HOST := coverage i386 clang static

STEPS := cross-root $(CROSS:%=cross-%) $(CROSS_ASAN:%=cross-asan-%) debian-qa cross-package-root \
    $(CROSS_PACKAGE:%=cross-package-%) tests-asan tests-release $(HOST) \
    fuzz-build $(FUZZ_TARGETS:%=fuzz-%) fuzz-self-test static-checks once \
    cross-root-removed cross-package-root-removed
.PHONY: all bench $(STEPS)
all: $(STEPS) bench

# The README's test command, a workflow a step, each followed by the check
# that every test of the workflow ran.
tests-release:
	@$(STEP) $@ 'cmake --workflow --preset release && tools/junit-all-ran.sh build/release/junit.xml'
tests-asan:
	@$(STEP) $@ 'cmake --workflow --preset asan && tools/junit-all-ran.sh build/asan/junit.xml'
$(HOST): %:
	@$(STEP) $@ 'cmake --workflow --preset $* && tools/junit-all-ran.sh build/$*/junit.xml'

# The static checks read the release build's compile_commands.json.
static-checks: tests-release
	@$(STEP) $@ './tools/static-checks.sh build/release'

fuzz-build:
	@$(STEP) $@ 'cmake --preset fuzz && cmake --build --preset fuzz && \
	    diff -u --label "the fuzz build" --label "the steps of CI" <(sort build/fuzz/fuzz/fuzz-targets.txt) \
	        <(printf "%s\n" $(FUZZ_TARGETS) | sort)'
$(FUZZ_TARGETS:%=fuzz-%): fuzz-%: fuzz-build
	@$(STEP) $@ './fuzz/run.sh $(FUZZ_SECONDS) $*'
fuzz-self-test: $(FUZZ_TARGETS:%=fuzz-%)
	@$(STEP) $@ './fuzz/check_run.sh'

# The cross builds, all in the one root that the first step makes.
cross-root:
	@$(STEP) $@ './tools/cross-test.sh --make-root'
$(CROSS:%=cross-%): cross-%: cross-root
	@$(STEP) $@ './tools/cross-test.sh $* && tools/junit-all-ran.sh build/$*/junit.xml'
$(CROSS_ASAN:%=cross-asan-%): cross-asan-%: cross-root
	@$(STEP) $@ './tools/cross-test.sh --build asan-$*'
cross-root-removed: $(CROSS:%=cross-%) $(CROSS_ASAN:%=cross-asan-%)
	@$(STEP) $@ './tools/cross-test.sh --remove-root'

# The package of each architecture, built by dpkg-buildpackage -a in the
# one root of the cross packages and checked by check_package.sh and
# lintian.
cross-package-root:
	@$(STEP) $@ './tools/cross-package.sh --make-root'
$(CROSS_PACKAGE:%=cross-package-%): cross-package-%: cross-package-root
	@$(STEP) $@ './tools/cross-package.sh $*'
cross-package-root-removed: $(CROSS_PACKAGE:%=cross-package-%)
	@$(STEP) $@ './tools/cross-package.sh --remove-root'

# Debian's QA tools on the source package, on Debian 12 and 13 (the clean
# build with its tests, lintian, piuparts, autopkgtest, reprotest), and the
# README's commands on fresh roots of both.
debian-qa:
	@$(STEP) $@ './tools/debian-qa.sh all'

# Every test labelled once runs in the release build, and in no other.
once: tests-release tests-asan $(HOST) $(CROSS:%=cross-%)
	@$(STEP) $@ './tools/check-once.sh'

# The benchmark judges timings: it runs last, alone, on the release build.
bench: $(STEPS)
	@$(STEP) $@ 'ctest --preset bench && tools/junit-all-ran.sh build/release/junit-bench.xml'
