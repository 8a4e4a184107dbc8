#!/bin/sh
# A session bus and an X server of its own for the accessibility-bus check; skipped (77)
# when the tools are missing.
for tool in dbus-run-session xvfb-run /usr/bin/python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  /usr/bin/python3 "$(dirname "$0")/atspi_check.py" "$1"
