"""The Python module against the command: the same data through an .npy
file and `surfgram -ni` gives the same scene, byte for byte; errors are
exceptions with the command's lines; outputs leave no other file."""

import _thread
import os
import subprocess
import threading
import warnings

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import surfgram

SURFGRAM = os.environ["SURFGRAM_COMMAND"]
SCENEVU = os.environ["SCENEVU_COMMAND"]


def base(rows=23, cols=31):
    i = np.arange(rows)[:, None]
    j = np.arange(cols)[None, :]
    return np.sin(i / 3.0) * np.cos(j / 4.0) * 10 + j * 0.25 - i * 0.125


def command(tmp_path, array, args=()):
    """The command's scene of array saved as an .npy file, and its output."""
    source = tmp_path / "ref.npy"
    np.save(source, array)
    run = subprocess.run([SURFGRAM, "-ni", *args, str(source)], capture_output=True, text=True)
    scene = tmp_path / "ref.scn"
    return (scene.read_bytes() if scene.exists() else None), run.stdout, run.returncode


def module_scene(tmp_path, z, **options):
    path = tmp_path / "module.scn"
    surfgram.plot(z, **options).save(path)
    return path.read_bytes()


def masked():
    z = np.ma.masked_array(base(), mask=base() > 8)
    reference = base().copy()
    reference[base() > 8] = np.nan
    return z, reference


def with_holes():
    z = base()
    z[3, 4] = np.nan
    z[10, :] = np.nan
    return z, z


def nullable_frame():
    frame = pd.DataFrame(np.round(base()).astype(int)).astype("Int64")
    frame.iloc[2, 3] = pd.NA
    reference = np.round(base()).astype(float)
    reference[2, 3] = np.nan
    return frame, reference


def labelled_frame():
    frame = pd.DataFrame(base())
    frame.index.name = "depth"
    frame.columns.name = "distance"
    return frame, base()


def labelled_array():
    array = xr.DataArray(base(), dims=("lat", "lon"), name="t", attrs={"units": "K"},
                         coords={"lon": ("lon", np.arange(31.0), {"units": "deg"})})
    return array, base()


big = np.add.outer(np.sin(np.arange(2500) / 50.0), np.cos(np.arange(1300) / 70.0))

# id, the input and the same values for the file, the command's options for
# the labels the input names.
INPUTS = [
    # numeric types
    ("float64", lambda: (base(), base()), []),
    ("float32", lambda: (base().astype(np.float32),) * 2, []),
    ("float16", lambda: (base().astype(np.float16),) * 2, []),
    *[(t, (lambda t=t: ((base() * 3).astype(t),) * 2), []) for t in ("int8", "int16", "int32", "int64")],
    *[(t, (lambda t=t: (np.abs(base() * 3).astype(t),) * 2), []) for t in ("uint8", "uint16", "uint32", "uint64")],
    ("bool", lambda: (base() > 0,) * 2, []),
    ("big-endian float64", lambda: (base().astype(">f8"),) * 2, []),
    ("big-endian int32", lambda: ((base() * 100).astype(">i4"),) * 2, []),
    # layouts
    ("Fortran order", lambda: (np.asfortranarray(base()), base()), []),
    ("every other row and third column", lambda: (base(46, 93)[::2, ::3], base(46, 93)[::2, ::3].copy()), []),
    ("rows reversed", lambda: (base()[::-1], base()[::-1].copy()), []),
    ("transposed", lambda: (base().T, base().T.copy()), []),
    ("nested lists", lambda: (base().tolist(), base()), []),
    # missing values
    ("NaN holes", with_holes, []),
    ("masked array", masked, []),
    # pandas and xarray
    ("DataFrame", lambda: (pd.DataFrame(base()), base()), []),
    ("DataFrame of nullable integers", nullable_frame, []),
    ("DataFrame with named axes", labelled_frame, ["-xlabel", "distance", "-ylabel", "depth"]),
    ("DataArray", labelled_array, ["-xlabel", "lon [deg]", "-ylabel", "lat", "-zlabel", "t [K]"]),
    # larger than the grid: block means
    ("reduced, C order", lambda: (big, big), []),
    ("reduced, Fortran order", lambda: (np.asfortranarray(big), np.asfortranarray(big)), []),
    ("reduced, strided", lambda: (big[:, ::-1], big[:, ::-1].copy()), []),
]


@pytest.mark.parametrize("make, label_args", [case[1:] for case in INPUTS], ids=[case[0] for case in INPUTS])
def test_an_input_gives_the_scene_of_its_file(tmp_path, make, label_args):
    z, reference = make()
    expected, output, status = command(tmp_path, reference, ["-surfaceplot", *label_args])
    assert status == 0, output
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = module_scene(tmp_path, z)
    assert got == expected
    # The note of a reduced grid, as the command prints it after its size.
    notes = [line.strip() for line in output.splitlines()[1:-1]]
    assert [str(w.message) for w in caught] == notes


# The options of plot() and the command's that mean the same.
OPTIONS = [
    ({"kind": "mesh"}, []),
    ({"kind": "wireframe"}, ["-wireframe"]),
    ({"kind": "bars"}, ["-bar_graph", "1"]),
    ({"kind": "pillars"}, ["-bar_graph", "2"]),
    ({"colormap": "viridis", "colorbar": True}, ["-surfaceplot", "-colormap", "viridis", "-colorbar"]),
    ({"logz": True, "zrange": (0.5, 20)}, ["-surfaceplot", "-logz", "-zrange", "0.5", "20"]),
    ({"zrange": (3, -2)}, ["-surfaceplot", "-zrange", "-2", "3"]),
    ({"title": "Heat", "xlabel": "a", "ylabel": "b", "zlabel": "c"},
     ["-surfaceplot", "-title", "Heat", "-xlabel", "a", "-ylabel", "b", "-zlabel", "c"]),
]


@pytest.mark.parametrize("options, args", OPTIONS, ids=[" ".join(a) or "mesh" for _, a in OPTIONS])
def test_options_give_the_scene_of_the_command_options(tmp_path, options, args):
    z = np.abs(base()) + 0.01 if options.get("logz") else base()
    expected, output, status = command(tmp_path, z, args)
    assert status == 0, output
    assert module_scene(tmp_path, z, **options) == expected


def csv_scene(tmp_path, frame, args=()):
    """The command's scene of the table as DataFrame.to_csv() writes it."""
    source = tmp_path / "ref.csv"
    frame.to_csv(source)
    run = subprocess.run([SURFGRAM, "-ni", "-surfaceplot", *args, str(source)], capture_output=True, text=True)
    assert run.returncode == 0, run.stdout
    return (tmp_path / "ref.scn").read_bytes()


def months_frame():
    months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
    return pd.DataFrame(base(12, 9), index=pd.Index(months, name="month"), columns=np.arange(9) * 0.5 + 1)


# Tables whose index and columns are coordinates or labels: the module
# takes them as the command takes the table written by to_csv().
FRAMES = [
    ("numeric index and columns",
     lambda: pd.DataFrame(base(), index=pd.Index(np.arange(23) * 0.25 + 40, name="lat"),
                          columns=np.array([-84.4 + 0.01 * k * k for k in range(31)]))),
    ("text index", months_frame),
    ("falling coordinates",
     lambda: pd.DataFrame(base(), index=pd.Index(45 - np.arange(23) * 0.5, name="lat"),
                          columns=-np.arange(31) * 3 + 100)),
    # Quarters, whose block means the CSV reader's single-precision sums
    # take exactly too.
    ("reduced by block means",
     lambda: pd.DataFrame(np.round(base(1500, 4) * 4) / 4, index=np.arange(1500) * 0.1 + 7, columns=["a", "b", "c", "d"])),
]


@pytest.mark.parametrize("make", [f[1] for f in FRAMES], ids=[f[0] for f in FRAMES])
def test_a_frame_gives_the_scene_of_its_csv(tmp_path, make):
    frame = make()
    expected = csv_scene(tmp_path, frame)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert module_scene(tmp_path, frame) == expected
        # The same coordinates as x= and y=, with the same names.
        assert module_scene(tmp_path, frame.to_numpy(), x=frame.columns.to_numpy(), y=frame.index.to_numpy(),
                            ylabel=frame.index.name) == expected


def test_a_data_array_gives_the_scene_of_its_csv(tmp_path):
    lat = 40 + np.array([0, 0.5, 1.5, 3] + [3.5 + k for k in range(19)])
    array = xr.DataArray(base(), dims=("lat", "lon"), name="t",
                         coords={"lat": lat, "lon": ("lon", -3 - np.arange(31) * 0.25, {"units": "deg"})})
    frame = pd.DataFrame(base(), index=pd.Index(lat, name="lat"), columns=array.lon.values)
    expected = csv_scene(tmp_path, frame, ["-xlabel", "lon [deg]", "-zlabel", "t"])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert module_scene(tmp_path, array) == expected


def test_the_notes_of_a_run_are_warnings(tmp_path):
    z = base()
    _, output, _ = command(tmp_path, z, ["-logz"])
    with pytest.warns(UserWarning) as caught:
        surfgram.plot(z, logz=True)
    assert [str(w.message) for w in caught] == [line.strip() for line in output.splitlines()[1:-1]]
    assert "left out of the logarithmic value axis" in str(caught[0].message)


@pytest.mark.parametrize("kind, option", [(".png", "--png"), (".svg", "--svg"), (".glb", "--gltf"),
                                          (".pdf", "--pdf")])
def test_pictures_and_exports_are_those_of_the_viewer(tmp_path, kind, option):
    expected_scene, _, _ = command(tmp_path, base(), ["-surfaceplot"])
    view = ["--view", "30,20", "--size", "640x480"]
    subprocess.run([SCENEVU, *view, option, str(tmp_path / ("ref" + kind)), str(tmp_path / "ref.scn")],
                   check=True, capture_output=True)
    surfgram.plot(base(), view=(30, 20), size=(640, 480)).save(tmp_path / ("module" + kind))
    got = (tmp_path / ("module" + kind)).read_bytes()
    expected = (tmp_path / ("ref" + kind)).read_bytes()
    if kind == ".pdf":
        # The document's creation time differs.
        got, expected = (b"\n".join(l for l in b.split(b"\n") if b"CreationDate" not in l) for b in (got, expected))
    assert got == expected


def test_the_page_and_the_inline_outputs(tmp_path):
    p = surfgram.plot(base(), title="Heat")
    p.save(tmp_path / "page.html")
    page = (tmp_path / "page.html").read_text()
    assert page.startswith("<!DOCTYPE html>") and "Content-Security-Policy" in page
    assert p.html() == page
    frame = p._repr_html_()
    assert frame.startswith('<iframe sandbox="allow-scripts" ') and "allow-same-origin" not in frame
    assert 'srcdoc="&lt;!DOCTYPE html&gt;' in frame and "<script" not in frame
    assert p._repr_png_()[:8] == b"\x89PNG\r\n\x1a\n"
    bundle = p._repr_mimebundle_()
    assert set(bundle) == {"text/html", "image/png"} and bundle["text/html"] == frame
    assert set(p._repr_mimebundle_(include=["image/png"])) == {"image/png"}


CANNOT = "Error: Cannot read 'z': "
ERRORS = [
    # data
    (np.zeros((1, 5)), {}, ValueError, "Error: Insuffient rows or columns."),
    (np.zeros(5), {}, ValueError, CANNOT + "a 1-D array (only 2-D arrays can be plotted)."),
    (np.zeros((2, 3, 4)), {}, ValueError, CANNOT + "a 3-D array (only 2-D arrays can be plotted)."),
    (np.zeros((3, 3), complex), {}, ValueError,
     CANNOT + "values of type '<c16' (only floats, integers and bool can be plotted)."),
    (np.array([["a", "b"], ["c", "d"]]), {}, ValueError,
     CANNOT + "values of type '<U1' (only floats, integers and bool can be plotted)."),
    (np.where(np.eye(3) > 0, np.inf, 1.0), {}, ValueError,
     CANNOT + "the value in row 1, column 1 is infinite or beyond the single-precision range."),
    (np.full((3, 3), 1e300), {}, ValueError,
     CANNOT + "the value in row 1, column 1 is infinite or beyond the single-precision range."),
    (-np.ones((3, 3)), {"logz": True}, ValueError, "Error: No value above 0 for the logarithmic value axis."),
    # options
    (base(), {"colormap": "jet"}, ValueError,
     "Error: Unknown colormap 'jet': use rainbow, viridis, cividis, magma, inferno, plasma, gray or coolwarm."),
    (base(), {"kind": "contour"}, ValueError,
     "Error: Unknown kind 'contour': use surface, wireframe, mesh, bars or pillars."),
    (base(), {"zrange": (float("nan"), 1)}, ValueError, "Error bad min-Z range (nan)."),
    (base(), {"logz": True, "zrange": (0, 1)}, ValueError, "Error: -zrange with -logz needs both values above 0."),
    (base(), {"view": (30, 95)}, ValueError, "bad view '30,95' (AZ,EL in degrees, EL from -90 to 90)"),
    (base(), {"size": (10, 400)}, ValueError, "bad size '10x400' (WxH, each from 16 to 8192)"),
    (base(), {"x": np.array([0, 1, 3, 2] + list(range(4, 31)))}, ValueError,
     "x: coordinates must be finite and strictly rise or fall"),
    (base(), {"y": np.arange(22)}, ValueError, "y needs 23 coordinates, one for each of the grid's, not (22,)"),
]


@pytest.mark.parametrize("z, options, error, message", ERRORS, ids=[e[3][:60] for e in ERRORS])
def test_errors_are_exceptions_with_the_command_lines(z, options, error, message):
    with pytest.raises(error) as raised:
        surfgram.plot(z, **options)
    assert str(raised.value) == message


@pytest.mark.parametrize("z", [np.zeros((1, 5)), np.where(np.eye(3) > 0, np.inf, 1.0)], ids=["1x5", "inf"])
def test_data_errors_are_the_command_lines(tmp_path, z):
    _, output, status = command(tmp_path, z)
    assert status == 1
    with pytest.raises(ValueError) as raised:
        surfgram.plot(z)
    assert str(raised.value) == output.splitlines()[-1].replace(str(tmp_path / "ref.npy"), "z")


@pytest.mark.parametrize("name", ["x.png", "x.html", "x.glb", "x.svg", "x.pdf", "x.scn"])
def test_a_file_that_cannot_be_written_is_an_os_error(tmp_path, name):
    with pytest.raises(OSError) as raised:
        surfgram.plot(base()).save(tmp_path / "missing" / name)
    assert str(tmp_path / "missing" / name) in str(raised.value)
    assert "\n" not in str(raised.value)


def test_a_file_of_no_known_kind_is_refused(tmp_path):
    with pytest.raises(ValueError, match=r"name a \.png, \.html, \.glb, \.svg, \.pdf or \.scn file"):
        surfgram.plot(base()).save(tmp_path / "x.bmp")
    assert list(tmp_path.iterdir()) == []


def test_outputs_leave_no_other_file(tmp_path, monkeypatch):
    scratch = tmp_path / "tmp"
    scratch.mkdir()
    monkeypatch.setenv("TMPDIR", str(scratch))
    out = tmp_path / "out"
    out.mkdir()
    monkeypatch.chdir(out)
    names = ["x.png", "x.html", "x.glb", "x.svg", "x.pdf", "x.scn"]
    p = surfgram.plot(base())
    for name in names:
        p.save(name)
    p._repr_mimebundle_()
    assert sorted(f.name for f in out.iterdir()) == sorted(names)
    assert list(scratch.iterdir()) == []


def test_a_keyboard_interrupt_stops_a_long_save(tmp_path):
    p = surfgram.plot(np.add.outer(np.arange(1000.0), np.arange(999.0)), kind="mesh")
    threading.Timer(0.05, _thread.interrupt_main).start()
    with pytest.raises(KeyboardInterrupt):
        p.save(tmp_path / "x.png")
    assert list(tmp_path.iterdir()) == []


def test_other_threads_run_while_a_plot_is_saved(tmp_path):
    p = surfgram.plot(np.add.outer(np.arange(1000.0), np.arange(999.0)))
    counted = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    start = counted[0]
    try:
        p.save(tmp_path / "x.png")
    finally:
        done.set()
        counter.join()
    assert counted[0] - start > 10000


def test_show_without_a_display_is_an_os_error(monkeypatch):
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        monkeypatch.delenv(name, raising=False)
    with pytest.raises(OSError, match="cannot open a window"):
        surfgram.plot(base()).show()
