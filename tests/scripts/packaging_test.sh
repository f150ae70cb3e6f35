#!/usr/bin/env bash
# The desktop install: `make install`'s script into a fresh prefix (with a
# space in it), every file in place, the menu entry and the reminders' units
# accepted by desktop-file-validate and systemd-analyze, the installed game
# running from there, and the uninstall leaving nothing behind. A missing
# validator is skipped (both missing: exit 77).
set -u
src="$1"
build="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/pre fix"
export HOME="$work/home"  # the prefix is not under it: nothing is enabled
mkdir -p "$HOME"
fail() { echo "FAIL: $*"; exit 1; }

"$src/scripts/desktop-install.sh" install "$prefix" "$build" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "install failed"; }
grep -q "Reminders: not enabled" "$work/install.log" || fail "an install outside HOME must say how to enable the timer"

for f in bin/quobbel lib/quobbel/quobbel-window.so lib/quobbel/quobbel-pictures.so lib/quobbel/quobbel-audio.so lib/quobbel/quobbel-notify.so \
  share/applications/quobbel.desktop share/systemd/user/quobbel-reminders.service \
  share/systemd/user/quobbel-reminders.timer; do
  [ -s "$prefix/$f" ] || fail "missing $f"
done
for size in 48 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/quobbel.png"
  [ -s "$png" ] || fail "missing the ${size}px icon"
  head -c 8 "$png" | od -An -tx1 | grep -q "89 50 4e 47" || fail "$png is not a PNG"
  # IHDR: width and height, big-endian, at bytes 16..23.
  dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')
  read -r w1 w2 w3 w4 h1 h2 h3 h4 <<<"$dims"
  w=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
  h=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$png is ${w}x${h}"
  # A painted icon, not a flat tile.
  [ "$(stat -c %s "$png")" -gt $((size * 8)) ] || fail "$png looks blank"
done
grep -qF "ExecStart=\"$prefix/bin/quobbel\" notify" "$prefix/share/systemd/user/quobbel-reminders.service" ||
  fail "the service does not run the installed binary"
grep -qF "Exec=\"$prefix/bin/quobbel\"" "$prefix/share/applications/quobbel.desktop" ||
  fail "the menu entry does not start the installed binary"
"$prefix/bin/quobbel" --version | grep -q "^quobbel " || fail "the installed binary does not run"
# The installed binary finds its modules beside it in lib/quobbel.
SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
  "$prefix/bin/quobbel" --data-dir "$work/data" --frames 2 --screenshot "$work/shot.png" >/dev/null 2>&1 ||
  fail "the installed game did not open its window"
[ -s "$work/shot.png" ] || fail "the installed game wrote no screenshot"

checked=0
if command -v desktop-file-validate >/dev/null 2>&1; then
  out=$(desktop-file-validate "$prefix/share/applications/quobbel.desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  checked=$((checked + 1))
else
  echo "desktop-file-validate not installed: not checked"
fi
if command -v systemd-analyze >/dev/null 2>&1; then
  # Its parse warnings do not change the exit code: any word from it fails.
  out=$(cd "$prefix/share/systemd/user" && systemd-analyze verify quobbel-reminders.timer quobbel-reminders.service 2>&1) ||
    fail "systemd-analyze verify: $out"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
  checked=$((checked + 1))
else
  echo "systemd-analyze not installed: not checked"
fi

"$src/scripts/desktop-install.sh" uninstall "$prefix" "$build" >"$work/uninstall.log" 2>&1 ||
  { cat "$work/uninstall.log"; fail "uninstall failed"; }
left=$(find "$prefix" -type f | head -5)
[ -z "$left" ] || fail "left after uninstall: $left"
[ ! -e "$prefix/lib/quobbel" ] || fail "lib/quobbel left after uninstall"

# Under HOME with a user systemd that answers (a stand-in systemctl that
# logs what it is asked): the install enables the timer, the uninstall
# disables it.
mkdir -p "$work/stub"
cat >"$work/stub/systemctl" <<STUB
#!/usr/bin/env bash
echo "\$*" >>"$work/systemctl.log"
exit 0
STUB
chmod +x "$work/stub/systemctl"
PATH="$work/stub:$PATH" "$src/scripts/desktop-install.sh" install "$HOME/.local" "$build" >"$work/install2.log" 2>&1 ||
  { cat "$work/install2.log"; fail "install under HOME failed"; }
grep -qx -- "--user enable --now quobbel-reminders.timer" "$work/systemctl.log" ||
  fail "an install under HOME did not enable the timer: $(cat "$work/systemctl.log")"
PATH="$work/stub:$PATH" "$src/scripts/desktop-install.sh" uninstall "$HOME/.local" "$build" >/dev/null 2>&1 ||
  fail "uninstall under HOME failed"
grep -qx -- "--user disable --now quobbel-reminders.timer" "$work/systemctl.log" ||
  fail "the uninstall did not disable the timer: $(cat "$work/systemctl.log")"
[ -z "$(find "$HOME/.local" -type f | head -1)" ] || fail "files left under HOME"

if [ "$checked" = 0 ]; then
  echo "no validator installed: skipped"
  exit 77
fi
echo "packaging ok"
