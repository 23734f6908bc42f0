# Sourced by ./run and ./test: compile through ccache when it is there, with
# paths taken relative to the checkout so that clones share the cache.
CACHE_ARGS=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD"
    CACHE_ARGS=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
