#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format makes of it.
exec "$(dirname "$0")/format.sh" --check
