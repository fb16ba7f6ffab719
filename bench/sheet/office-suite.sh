#!/usr/bin/env bash
# Times the office suite on one .xlsx: load, full recalculation and store
# (as .xlsx), each measured inside the suite through its Python scripting
# interface, so start-up is not counted. The suite comes from
# `scripts/deps.sh --bench` (run here when it is missing, as root); it is for
# this benchmark only, never for the tests.
# Prints one line: "load_ms=N recalc_ms=N store_ms=N".
set -euo pipefail
xlsx="$(readlink -f "$1")"
python=/usr/bin/python3
if ! command -v soffice >/dev/null || ! "$python" -c "import uno" 2>/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The office suite is missing; run scripts/deps.sh --bench as root" >&2
    exit 1
  fi
  "$(dirname "$0")/../../scripts/deps.sh" --bench
fi

work="$(mktemp -d)"
cleanup() {
  [ -n "${office_pid:-}" ] && kill "$office_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
pipe="vellorbench$$"
soffice --headless --invisible --norestore --nologo --nodefault \
  "-env:UserInstallation=file://$work/profile" "--accept=pipe,name=$pipe;urp;" >/dev/null 2>&1 &
office_pid=$!

"$python" - "$xlsx" "$work/stored.xlsx" "$pipe" <<'PY'
import sys, time, uno
from com.sun.star.beans import PropertyValue

src, dst, pipe = sys.argv[1], sys.argv[2], sys.argv[3]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
ctx = None
for _ in range(3000):
    try:
        ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        break
    except Exception:
        time.sleep(0.1)
if ctx is None:
    sys.exit("the office suite did not start")
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p

t = time.perf_counter()
doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(src), "_blank", 0, (prop("Hidden", True),))
load = time.perf_counter() - t
t = time.perf_counter()
doc.calculateAll()
recalc = time.perf_counter() - t
t = time.perf_counter()
doc.storeToURL(uno.systemPathToFileUrl(dst), (prop("FilterName", "Calc MS Excel 2007 XML"),))
store = time.perf_counter() - t
doc.close(True)
try:
    desktop.terminate()
except Exception:
    pass
print("load_ms=%d recalc_ms=%d store_ms=%d" % (load * 1000, recalc * 1000, store * 1000))
PY
