#!/usr/bin/env bash
# The scripted visual run: the stand-in host shows its window with the
# plug-in's main window in it and drives two whole runs through real mouse
# clicks and key presses (a company whose run ends well, then one whose run
# ends with errors, up to the error report's preview), saving a screenshot
# of each window into OUTDIR: the window before a query (the grid titled,
# the disabled "Errores" grey), the entries listed, the window made small
# with its work area scrolled, the progress page during the run (the query
# button, Accept and the company greyed) and the dialogs. Without a display
# it starts its own (Xvfb).
#   bash scripts/visual.sh OUTDIR
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?"Uso: bash scripts/visual.sh CARPETA"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target quillon-host-app
host=build/release/hostapp/quillon-host-app

# A home of its own, so that the run leaves the user's settings alone.
home=$(mktemp -d)
export HOME="$home" XDG_DATA_HOME="$home/data" QUILLON_ROOT="$home/root" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Without a display, one X server of its own for both runs, on a display
# number that the server itself finds free (no clash with another in use).
xvfb=""
stop_xvfb() { [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true; rm -rf "$home"; }
trap stop_xvfb EXIT
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" 2>"$home/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.1; done
  [ -s "$home/display" ] || { echo "El servidor X no arrancó:" >&2; cat "$home/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' < "$home/display")"
fi

run() {  # run <folder> <host options...>
  local dir=$1; shift
  rm -f "$dir/FALLO"
  timeout 600 "$host" --visual "$dir" "$@"
}

echo "== Corrida exitosa (empresa 220)"
run "$out/exitosa" --empresa 220 --salida "$out/exitosa/plano"
echo "== Corrida con errores (empresa 900)"
run "$out/con-errores" --empresa 900 --salida "$out/con-errores/plano" || true

# Each window of the run has its screenshot, and no script failed.
missing=0
for d in exitosa con-errores; do
  [ ! -e "$out/$d/FALLO" ] || { echo "La corrida visual $d falló." >&2; missing=1; }
done
for f in exitosa/00-ventana-inicial.png exitosa/01-ventana-registros.png \
         exitosa/01b-area-de-trabajo-desplazada.png exitosa/02-dialogo-grabar.png exitosa/04-mensaje.png \
         exitosa/05-generador.png exitosa/06-ventana-progreso-proceso.png con-errores/04-mensaje.png; do
  [ -s "$out/$f" ] || { echo "Falta la captura $f" >&2; missing=1; }
done
[ -s "$out/exitosa/03-ventana-progreso.png" ] || [ -s "$out/con-errores/03-ventana-progreso.png" ] ||
  { echo "Falta la captura de la página de progreso" >&2; missing=1; }
[ -s "$out/con-errores/07-vista-previa.png" ] || echo "Sin vista previa del reporte de errores (no instalada)."
[ "$missing" = 0 ] && echo "Capturas en $out"
exit "$missing"
