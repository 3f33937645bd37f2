#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing, so a second
# run costs seconds. Works as root or through sudo, without questions.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache clang clang-format libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev pkgconf
  qt6-base-dev unixodbc-dev libsqliteodbc odbc-postgresql postgresql
  libx11-dev libxtst-dev xvfb openbox trayer xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

sudo_cmd=()
((EUID == 0)) || sudo_cmd=(sudo)

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  # Passed on the command: sudo does not hand the environment on.
  apt=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  "${apt[@]}" update -qq
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The ODBC drivers the database layer names. The driver packages register them with unixODBC
# when they are installed; this covers a machine where that did not happen.
declare -A driver_templates=(
  ["SQLite3"]=/usr/share/sqliteodbc/unixodbc.ini
  ["PostgreSQL Unicode"]=/usr/share/psqlodbc/odbcinst.ini.template
)
for driver in "${!driver_templates[@]}"; do
  if ! odbcinst -q -d -n "$driver" >/dev/null 2>&1; then
    echo "setup: registering the ODBC driver \"$driver\""
    "${sudo_cmd[@]}" odbcinst -i -d -f "${driver_templates[$driver]}" >/dev/null
  fi
done
