"""3D plots of a grid of numbers: surfaces, wire-frames, bars and pillars.

    import surfgram
    p = surfgram.plot(z, title="Heat")    # z: any 2-D array, DataFrame or DataArray
    p.save("heat.png")                    # or .html, .glb, .svg, .pdf, .scn

In Jupyter a plot shows itself: a page that turns in the notebook, or a
picture where no script runs.
"""

import html
import threading
import warnings

import numpy

from . import _surfgram

__all__ = ["plot", "Plot", "color_maps"]

KINDS = ("surface", "wireframe", "mesh", "bars", "pillars")


def color_maps():
    """The names of the colour maps, the default first."""
    return _surfgram.color_maps()


def _warn(notes):
    for note in notes:
        warnings.warn(note, stacklevel=3)


def _text(value):
    return None if value is None else str(value)


def _with_units(name, attrs):
    units = attrs.get("units") if attrs is not None else None
    if units is None or units == "":
        return None if name is None else str(name)
    return f"[{units}]" if name is None else f"{name} [{units}]"


def _fields(values):
    """The coordinates or labels of an axis as a table of them writes them
    (DataFrame.to_csv()): numbers in their shortest form, text as it is."""
    if values is None:
        return None
    a = numpy.asarray(values)
    if a.ndim != 1:
        return None
    if a.dtype.kind in "biu":
        return [str(int(v)) for v in a]
    if a.dtype.kind == "f":
        return [repr(float(v)) for v in a]
    return [str(v).strip() for v in a]


def _values_and_labels(z):
    """The array to read (in place where it can be), its mask of missing
    values or None, the axis labels the data names (x, y, z), and the
    coordinates or labels of its columns and rows (x, y), each None or the
    fields as a table of the data writes them."""
    labels = [None, None, None]
    fields = [None, None]
    if type(z).__name__ == "DataFrame" and hasattr(z, "columns") and hasattr(z, "index"):
        labels[0] = _text(z.columns.name)
        labels[1] = _text(z.index.name)
        fields = [_fields(z.columns), _fields(z.index)]
        if all(isinstance(t, numpy.dtype) and t.kind in "biuf" for t in z.dtypes):
            values = z.to_numpy()
        else:
            # Nullable and other extension columns: one copy, their missing
            # values as NaN.
            values = z.to_numpy(dtype="float64", na_value=numpy.nan)
        return values, None, labels, fields
    if type(z).__name__ == "DataArray" and hasattr(z, "dims") and hasattr(z, "attrs"):
        if len(z.dims) == 2:
            for axis, dim in ((1, z.dims[0]), (0, z.dims[1])):
                coordinate = z.coords.get(dim)
                labels[axis] = _with_units(dim, coordinate.attrs if coordinate is not None else None)
                if coordinate is not None:
                    fields[axis] = _fields(coordinate.values)
        labels[2] = _with_units(z.name, z.attrs)
        z = z.values
    if isinstance(z, numpy.ma.MaskedArray):
        mask = numpy.ma.getmask(z)
        values = numpy.ma.getdata(z)
        if mask is numpy.ma.nomask:
            return values, None, labels, fields
        return values, numpy.broadcast_to(numpy.asarray(mask, dtype=bool), values.shape), labels, fields
    return numpy.asarray(z), None, labels, fields


def _pair(value, name, convert=float):
    if value is None:
        return None
    try:
        first, second = value
    except (TypeError, ValueError):
        raise ValueError(f"{name} takes two numbers, not {value!r}") from None
    return convert(first), convert(second)


def _coordinates(coordinates, count, name):
    """The fields of x= or y=: count numbers that strictly rise or fall, or
    count labels."""
    c = numpy.asarray(coordinates)
    if c.ndim != 1 or len(c) != count:
        raise ValueError(f"{name} needs {count} coordinates, one for each of the grid's, not {c.shape}")
    if c.dtype.kind in "biuf":
        steps = numpy.diff(c.astype(float))
        if not numpy.all(numpy.isfinite(c)) or not (numpy.all(steps > 0) or numpy.all(steps < 0)):
            raise ValueError(f"{name}: coordinates must be finite and strictly rise or fall")
    return _fields(c)


class Plot:
    """A plot of a grid, ready to be saved, shown or displayed in a notebook."""

    def __init__(self, compiled):
        self._plot = compiled

    def save(self, path):
        """Writes the plot to path, of the kind its name ends in: .png,
        .html, .glb, .svg, .pdf or .scn (the scene file of the command).
        The file appears only once it is complete. Returns self."""
        _warn(self._plot.save(str(path)))
        return self

    def show(self, block=True):
        """Opens a window on the plot; returns when it is closed, or at once
        with block=False."""
        if block:
            _warn(self._plot.show())
            return None
        thread = threading.Thread(target=self._plot.show, name="surfgram window", daemon=True)
        thread.start()
        return thread

    def png(self):
        """The picture as PNG bytes."""
        png, _, notes = self._plot.inline_outputs(True, False)
        _warn(notes)
        return png

    def html(self):
        """The one-file web page of the plot, as text."""
        _, page, notes = self._plot.inline_outputs(False, True)
        _warn(notes)
        return page

    @staticmethod
    def _frame(page):
        # The page in a frame of its own: srcdoc keeps it in the notebook
        # file, and the sandbox (scripts, no same origin) keeps its script
        # and its policy away from the notebook.
        return ('<iframe sandbox="allow-scripts" style="width: 100%; max-width: 1000px; aspect-ratio: 5 / 4; '
                'border: 0" srcdoc="' + html.escape(page, quote=True) + '"></iframe>')

    def _repr_html_(self):
        return self._frame(self.html())

    def _repr_png_(self):
        return self.png()

    def _repr_mimebundle_(self, include=None, exclude=None):
        wanted = {"text/html", "image/png"}
        if include:
            wanted &= set(include)
        if exclude:
            wanted -= set(exclude)
        png, page, notes = self._plot.inline_outputs("image/png" in wanted, "text/html" in wanted)
        _warn(notes)
        bundle = {}
        if page is not None:
            bundle["text/html"] = self._frame(page)
        if png is not None:
            bundle["image/png"] = png
        return bundle


def plot(z, x=None, y=None, kind="surface", colormap=None, colorbar=False, logz=False, zrange=None,
         title=None, xlabel=None, ylabel=None, zlabel=None, view=None, size=None):
    """A plot of z, a 2-D array of numbers (NumPy of any numeric type and
    layout, a masked array, a pandas DataFrame, an xarray DataArray, nested
    lists): row i of z is the plot's row i. NaN and masked values are holes.

    x, y: coordinates of the columns and rows (strictly rising or falling,
    evenly spaced or not), or their labels, as a table's header row and
    first column give them; a DataFrame's columns and index and a
    DataArray's coordinates give them too. kind: "surface", "wireframe", "mesh" (the surface with
    its grid lines), "bars" or "pillars". colormap: one of color_maps().
    colorbar: a bar of the colours and their values. logz: a logarithmic
    value axis. zrange: (lo, hi), the values' range; values outside are
    clamped. title, xlabel, ylabel, zlabel: texts (the labels default to the
    data's names, else X, Y, Z). view: (azimuth, elevation) in degrees.
    size: (width, height) of pictures and the window in pixels.

    Grids over 1000 rows or 999 columns are averaged in blocks, with a
    warning that says so. Bad data or options raise ValueError."""
    values, mask, labels, fields = _values_and_labels(z)
    shape = getattr(values, "shape", ())
    if x is not None and len(shape) == 2:
        fields[0] = _coordinates(x, shape[1], "x")
    if y is not None and len(shape) == 2:
        fields[1] = _coordinates(y, shape[0], "y")
    if len(shape) != 2 or any(f is not None and len(f) != n for f, n in zip(fields, shape[::-1])):
        fields = [None, None]
    compiled, notes = _surfgram.make_plot(
        values, mask, "z", kind, _text(colormap), bool(colorbar), bool(logz), _pair(zrange, "zrange"),
        fields[0], fields[1], _text(title),
        _text(xlabel) if xlabel is not None else labels[0] or "X",
        _text(ylabel) if ylabel is not None else labels[1] or "Y",
        _text(zlabel) if zlabel is not None else labels[2] or "Z",
        _pair(view, "view"), _pair(size, "size", int))
    _warn(notes)
    return Plot(compiled)
