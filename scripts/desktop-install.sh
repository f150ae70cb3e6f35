#!/usr/bin/env bash
# make install / make uninstall: the game, its modules, the menu entry, the
# icons and the reminders' user timer under PREFIX (DESTDIR is honoured, for
# packaging). After an install under $HOME the timer is enabled for the user
# when the user's systemd answers; otherwise the line to enable it is printed.
# QUOBBEL_NO_ENABLE=1 leaves the timer alone either way.
set -euo pipefail
action="${1:?install or uninstall}"
prefix="${2:?PREFIX}"
build="${3:-build}"
# PREFIX=~/.local reaches us unexpanded when the shell left the tilde alone.
case "$prefix" in "~") prefix="$HOME" ;; "~/"*) prefix="$HOME/${prefix#\~/}" ;; esac
prefix=$(realpath -m "$prefix")
root="${DESTDIR:-}$prefix"
timer=quobbel-reminders.timer

user_systemd() {
  [ -z "${DESTDIR:-}" ] && [ "${QUOBBEL_NO_ENABLE:-0}" != 1 ] &&
    command -v systemctl >/dev/null 2>&1 && systemctl --user show-environment >/dev/null 2>&1
}
under_home() {
  [ -n "${HOME:-}" ] || return 1
  local p h
  p=$(realpath -m "$prefix")
  h=$(realpath -m "$HOME")
  case "$p/" in "$h"/*) return 0 ;; esac
  return 1
}

case "$action" in
install)
  cmake --install "$build" --prefix "$prefix"
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$root/share/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -t "$root/share/icons/hicolor" 2>/dev/null || true
  fi
  enable="systemctl --user daemon-reload && systemctl --user enable --now $timer"
  if under_home && user_systemd; then
    if systemctl --user daemon-reload && systemctl --user enable --now "$timer"; then
      echo "Reminders: $timer enabled for $(id -un) (runs '$prefix/bin/quobbel notify' every 5 minutes)"
    else
      echo "Reminders: $timer could not be enabled here ($prefix/share/systemd/user is not a folder the" \
        "user's systemd reads?); link it with: systemctl --user link $prefix/share/systemd/user/$timer" \
        "$prefix/share/systemd/user/quobbel-reminders.service && systemctl --user enable --now $timer"
    fi
  else
    echo "Reminders: not enabled by this install; each player who wants them runs: $enable"
  fi
  ;;
uninstall)
  if user_systemd && systemctl --user is-enabled --quiet "$timer" 2>/dev/null; then
    systemctl --user disable --now "$timer" || true
  fi
  rm -f "$root/bin/quobbel" "$root/bin/quobbel-leaderboard" "$root/lib/quobbel/"quobbel-*.so \
    "$root/share/applications/quobbel.desktop" \
    "$root/share/systemd/user/quobbel-reminders.service" "$root/share/systemd/user/$timer" \
    "$root/share/doc/quobbel/README.md" "$root"/share/icons/hicolor/*/apps/quobbel.png
  for dir in "$root/lib/quobbel" "$root/share/doc/quobbel"; do
    [ -d "$dir" ] && rmdir --ignore-fail-on-non-empty "$dir"
  done
  if user_systemd; then systemctl --user daemon-reload || true; fi
  echo "Removed Quobbel from $prefix (the players' data in ~/.local/share/quobbel stays)"
  ;;
*)
  echo "usage: $0 install|uninstall PREFIX [BUILD_DIR]" >&2
  exit 1
  ;;
esac
