// The viewer of a scenevu web page: WebGL2, no libraries. It decodes the
// scene's records from the page's data block and draws them as scenevu
// draws them: the same records, scenevu's own shaders, the same view
// and the same hands (left drag orbits, the wheel zooms, right drag or
// shift + left drag pans, r resets; one finger orbits, two fingers zoom and
// pan), and h shows the keys.
//
// Nothing from the scene reaches the document as markup: texts arrive as
// strokes, and the page's title is set as text.
'use strict';

(async function () {
  const kDegreesPerPixel = 0.3;
  const kZoomPerWheelStep = 0.9;
  const kWheelPixelsPerStep = 100;
  const kMaxElevation = 89.5;
  const kFrameTop = 4.0;
  const kMagic = 0x31505653; // "SVP1"

  const canvas = document.getElementById('view');
  const message = document.getElementById('message');

  function fail(text) {
    message.textContent = text;
    message.hidden = false;
  }

  // ---- The data block -----------------------------------------------------

  function decodeBase64(text) {
    const table = new Uint8Array(128).fill(255);
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    for (let i = 0; i < 64; ++i) table[alphabet.charCodeAt(i)] = i;
    let end = text.length;
    while (end > 0 && (text.charCodeAt(end - 1) === 61 || text.charCodeAt(end - 1) <= 32)) --end;
    const out = new Uint8Array(Math.floor((end * 3) / 4) + 3);
    let n = 0;
    let acc = 0;
    let bits = 0;
    for (let i = 0; i < end; ++i) {
      const c = text.charCodeAt(i);
      const v = c < 128 ? table[c] : 255;
      if (v === 255) continue; // line breaks and blanks
      acc = (acc << 6) | v;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out[n++] = (acc >> bits) & 255;
      }
    }
    return out.buffer.slice(0, n);
  }

  // Layout (little-endian): 11 words of counts and flags, 18 floats of the
  // background, start view and the plot's box, the batches, the
  // solid groups, the ranges of text strokes among the lines, the page
  // title (UTF-8, padded to 16 bytes), then the record arrays as scenevu
  // holds them.
  function readScene(buffer) {
    const words = new Uint32Array(buffer, 0, 11);
    if (words[0] !== kMagic) throw new Error('the page data is not a scenevu scene');
    const scene = {
      counts: { quads: words[1], lines: words[2], thinLines: words[3], strokes: words[4] },
      batches: [],
      solidGroups: [],
      textLines: [[], []],
      shaded: (words[10] & 1) !== 0,
      translucent: (words[10] & 2) !== 0,
    };
    const nbatches = words[5];
    const ngroups = words[6];
    const titleBytes = words[7];
    const f = new Float32Array(buffer, 44, 18);
    scene.background = [f[0], f[1], f[2]];
    scene.start = {
      target: [f[3], f[4], f[5]],
      azimuth: f[6],
      elevation: f[7],
      distance: f[8],
      fov: f[9],
      near: f[10],
      far: f[11],
    };
    // Empty (lo above hi) when the scene has nothing in the world.
    scene.plot = { lo: [f[12], f[13], f[14]], hi: [f[15], f[16], f[17]] };
    let offset = 116;
    for (let i = 0; i < nbatches; ++i) {
      const u = new Uint32Array(buffer, offset, 21);
      const m = new Float32Array(buffer, offset + 4, 12);
      const model = new Float32Array(16);
      for (let row = 0; row < 3; ++row)
        for (let c = 0; c < 4; ++c) model[c * 4 + row] = m[row * 4 + c];
      model[15] = 1;
      const ranges = [];
      for (let k = 0; k < 4; ++k) ranges.push([u[13 + 2 * k], u[14 + 2 * k]]);
      scene.batches.push({ layer: u[0], model: model, ranges: ranges });
      offset += 84;
    }
    for (let i = 0; i < ngroups; ++i) {
      const u = new Uint32Array(buffer, offset, 3);
      scene.solidGroups.push({ layer: u[0], nslices: u[1], count: u[2] });
      offset += 12;
    }
    for (const k of [0, 1]) {
      const u = new Uint32Array(buffer, offset, 2 * words[8 + k]);
      for (let i = 0; i < u.length; i += 2) scene.textLines[k].push([u[i], u[i + 1]]);
      offset += u.byteLength;
    }
    scene.title = new TextDecoder('utf-8').decode(new Uint8Array(buffer, offset, titleBytes));
    offset += titleBytes;
    // With flag 4, the coarse drawing of large grids for dragging: per swap
    // the kind of records, the scene's records left out while dragging and
    // the coarse ones (after the scene's) drawn instead.
    scene.swaps = [];
    if ((words[10] & 4) !== 0) {
      offset = Math.ceil(offset / 4) * 4;
      const n = new Uint32Array(buffer, offset, 1)[0];
      const u = new Uint32Array(buffer, offset + 4, 5 * n);
      for (let i = 0; i < n; ++i)
        scene.swaps.push({ kind: u[5 * i], fine: [u[5 * i + 1], u[5 * i + 2]], coarse: [u[5 * i + 3], u[5 * i + 4]] });
      offset += 4 + 20 * n;
    }
    // With flag 8, the grids carried as lattices: kGridWireShare of
    // appearance.h, the detail limit of levels of detail, then per grid its
    // size, passes, whether it has levels of detail and its mesh (its thin
    // lines' range, colour and width), per pass its
    // quads' range, corner order and whether it faces down. Their records
    // are not among the page's, whose numbers close up over them.
    scene.grids = [];
    if ((words[10] & 8) !== 0) {
      offset = Math.ceil(offset / 4) * 4;
      const u = new Uint32Array(buffer, offset, (buffer.byteLength - offset) >> 2);
      const fl = new Float32Array(buffer, offset, u.length);
      scene.gridWireShare = fl[1];
      scene.detailCellPixels = fl[2];
      let at = 3;
      for (let k = 0; k < u[0]; ++k) {
        const grid = { rows: u[at], cols: u[at + 1], passes: [], mesh: null, levels: (u[at + 3] & 2) !== 0 };
        const npasses = u[at + 2];
        if ((u[at + 3] & 1) !== 0) grid.mesh = { range: [u[at + 4], u[at + 5]], color: u[at + 6], thick: fl[at + 7] };
        at += 8;
        for (let p = 0; p < npasses; ++p, at += 4)
          grid.passes.push({ range: [u[at], u[at + 1]], rowStep: u[at + 2] !== 0, down: u[at + 3] !== 0 });
        scene.grids.push(grid);
      }
      offset += 4 * at;
    }
    offset = Math.ceil(offset / 16) * 16;
    const take = (count, size) => {
      const bytes = new Uint8Array(buffer, offset, count * size);
      offset += count * size;
      return bytes;
    };
    scene.quads = take(scene.counts.quads, 64);
    scene.lines = take(scene.counts.lines, 32);
    scene.thinLines = take(scene.counts.thinLines, 32);
    scene.strokes = take(scene.counts.strokes, 48);
    for (const g of scene.solidGroups) g.records = take(g.count, 64);
    for (const grid of scene.grids) readGrid(grid, take);
    return scene;
  }

  // Words stored byte plane by byte plane (html_page_grid.h) back together.
  function planes(bytes, n) {
    const words = new Uint32Array(n);
    for (let i = 0; i < n; ++i)
      words[i] = bytes[i] | (bytes[n + i] << 8) | (bytes[2 * n + i] << 16) | (bytes[3 * n + i] << 24);
    return words;
  }
  const bitmap = (take, n) => new Uint32Array(take(Math.ceil(n / 32), 4).slice().buffer);
  const hasBit = (bits, i) => ((bits[i >>> 5] >>> (i & 31)) & 1) !== 0;

  // A grid's arrays: the lattice, per pass the present cells and their
  // colours, and the mesh's edges.
  function readGrid(grid, take) {
    const { rows, cols } = grid;
    grid.xs = new Float32Array(planes(take(cols, 4), cols).buffer);
    grid.zs = new Float32Array(planes(take(rows, 4), rows).buffer);
    const h = planes(take(rows * cols, 4), rows * cols);
    for (let i = 0; i < rows; ++i)
      for (let j = 1, at = i * cols + 1; j < cols; ++j, ++at) h[at] ^= h[at - 1];
    grid.heights = new Float32Array(h.buffer);
    const cells = (rows - 1) * (cols - 1);
    for (const pass of grid.passes) {
      pass.cells = bitmap(take, cells);
      const n = pass.range[1] - pass.range[0];
      pass.colors = planes(take(n, 4), n);
    }
    if (grid.mesh) {
      grid.mesh.alongRow = bitmap(take, rows * cols);
      grid.mesh.alongColumn = bitmap(take, rows * cols);
    }
  }

  // ---- The view (scenevu's orbit view) -----------------------------------

  const radians = (d) => (d * Math.PI) / 180;
  const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  function normalize(a) {
    const n = Math.sqrt(dot(a, a));
    return n > 0 ? [a[0] / n, a[1] / n, a[2] / n] : a;
  }
  const copyView = (v) => Object.assign({}, v, { target: v.target.slice() });

  function viewEye(v) {
    const az = radians(v.azimuth);
    const el = radians(v.elevation);
    const ce = Math.cos(el);
    const d = [ce * Math.sin(az), Math.sin(el), ce * Math.cos(az)];
    return [v.target[0] + d[0] * v.distance, v.target[1] + d[1] * v.distance, v.target[2] + d[2] * v.distance];
  }

  function viewAxes(v) {
    const forward = normalize(sub(v.target, viewEye(v)));
    const right = normalize(cross(forward, [0, 1, 0]));
    return { right: right, up: cross(right, forward) };
  }

  function multiply(a, b) {
    const r = new Float32Array(16);
    for (let c = 0; c < 4; ++c)
      for (let row = 0; row < 4; ++row) {
        let s = 0;
        for (let k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
        r[c * 4 + row] = s;
      }
    return r;
  }

  function viewProjection(v, width, height) {
    const eye = viewEye(v);
    const { right, up } = viewAxes(v);
    const back = normalize(sub(eye, v.target));
    const view = new Float32Array([
      right[0], up[0], back[0], 0,
      right[1], up[1], back[1], 0,
      right[2], up[2], back[2], 0,
      -dot(right, eye), -dot(up, eye), -dot(back, eye), 1,
    ]);
    const aspect = width / Math.max(height, 1);
    const f = 1 / Math.tan(radians(v.fov) / 2);
    const n = v.near;
    const fa = v.far;
    const proj = new Float32Array(16);
    proj[0] = f / aspect;
    proj[5] = f;
    proj[10] = (fa + n) / (n - fa);
    proj[11] = -1;
    proj[14] = (2 * fa * n) / (n - fa);
    return multiply(proj, view);
  }

  // The foreground frame: x 0 to 100 across, y down from kFrameTop.
  function frameProjection(width, height) {
    const spanY = (100 * height) / Math.max(width, 1);
    const top = kFrameTop;
    const bottom = kFrameTop - spanY;
    const m = new Float32Array(16);
    m[0] = 2 / 100;
    m[12] = -1;
    m[5] = 2 / (top - bottom);
    m[13] = -(top + bottom) / (top - bottom);
    m[10] = -1 / 1000;
    m[15] = 1;
    return m;
  }

  function orbit(v, dAzimuth, dElevation) {
    v.azimuth = (v.azimuth + dAzimuth) % 360;
    v.elevation = Math.min(kMaxElevation, Math.max(-kMaxElevation, v.elevation + dElevation));
  }

  function zoom(v, factor) {
    factor = Math.min(1e3, Math.max(1e-3, factor));
    const d = Math.min(1e7, Math.max(1e-3, v.distance * factor));
    factor = d / v.distance;
    v.distance = d;
    v.near *= factor;
    v.far *= factor;
  }

  function pan(v, dx, dy, heightPx) {
    const { right, up } = viewAxes(v);
    const units = (2 * v.distance * Math.tan(radians(v.fov) / 2)) / Math.max(heightPx, 1);
    for (let i = 0; i < 3; ++i) v.target[i] += -right[i] * dx * units + up[i] * dy * units;
  }

  // The window's limits, from the plot's box: zoom stops before the eye
  // enters the box (widened by 5% of its radius) and once the plot fills
  // only kSmallestPlot of the view's height; panning keeps the target within
  // the box widened by half its size on each side. A view already beyond a
  // limit may move back toward it, not further.
  const kSmallestPlot = 0.17;
  const plotEmpty = (plot) => plot.lo[0] > plot.hi[0];

  function zoomLimits(v, plot) {
    if (plotEmpty(plot)) return { lo: 0, hi: 1e30 };
    const dir = normalize(sub(viewEye(v), v.target));
    const size = sub(plot.hi, plot.lo);
    let radius = 0.5 * Math.sqrt(dot(size, size));
    if (!(radius > 0)) radius = 1;
    const margin = 0.05 * radius;
    let tIn = -1e30;
    let tOut = 1e30;
    for (let k = 0; k < 3; ++k) {
      const low = plot.lo[k] - margin;
      const high = plot.hi[k] + margin;
      const o = v.target[k];
      if (Math.abs(dir[k]) < 1e-12) {
        if (o < low || o > high) tOut = -1e30;
        continue;
      }
      const t1 = (low - o) / dir[k];
      const t2 = (high - o) / dir[k];
      tIn = Math.max(tIn, Math.min(t1, t2));
      tOut = Math.min(tOut, Math.max(t1, t2));
    }
    const lo = tIn <= tOut && tOut > 0 && v.distance >= tIn ? tOut : 0;
    const centre = [0, 1, 2].map((k) => (plot.lo[k] + plot.hi[k]) / 2);
    const reach = radius / (kSmallestPlot * Math.tan(radians(v.fov) / 2));
    const off = sub(v.target, centre);
    const halfB = dot(dir, off);
    const disc = halfB * halfB - (dot(off, off) - reach * reach);
    return { lo: lo, hi: disc > 0 ? -halfB + Math.sqrt(disc) : v.distance };
  }

  function zoomWithin(v, factor, plot) {
    const { lo, hi } = zoomLimits(v, plot);
    let d = v.distance * factor;
    if (factor < 1) d = Math.max(d, Math.min(v.distance, lo));
    if (factor > 1) d = Math.min(d, Math.max(v.distance, hi));
    if (d !== v.distance) zoom(v, d / v.distance);
  }

  function panWithin(v, dx, dy, heightPx, plot) {
    const before = v.target.slice();
    pan(v, dx, dy, heightPx);
    if (plotEmpty(plot)) return;
    const outside = (x, low, high) => Math.max(low - x, x - high, 0);
    for (let k = 0; k < 3; ++k) {
      const margin = (plot.hi[k] - plot.lo[k]) / 2;
      const low = plot.lo[k] - margin;
      const high = plot.hi[k] + margin;
      if (outside(v.target[k], low, high) > outside(before[k], low, high)) v.target[k] = before[k];
    }
  }

  // ---- Shaders --------------------------------------------------------------
  //
  // As in scenevu, the records are read by the vertex shaders (vertex
  // pulling): each record array is an integer texture of 16-byte texels,
  // kTexelsPerRow to a row, and a vertex builds itself from its record and
  // gl_VertexID. Drawing many small instances instead is far slower with
  // software WebGL.

  const kTexelsPerRow = 4096;

  // The page's side of scenevu's shader programs, which scenevu writes into
  // the page (shader-NAME-vertex and shader-NAME-fragment): the version
  // line, and the record access in front of the vertex stage. Corners of
  // indexed draws are numbered from u_base records on.
  const kVersion = `#version 300 es
precision highp float;
precision highp int;
`;
  const kRecordAccess = `precision highp usampler2D;
uniform usampler2D u_data;
uniform int u_base;
uvec4 texel(int i) { return texelFetch(u_data, ivec2(i & ${kTexelsPerRow - 1}, i >> ${Math.log2(kTexelsPerRow)}), 0); }
int corner_id() { return u_base * 4 + gl_VertexID; }
`;

  // A program's two stages as scenevu wrote them, taken out of the document.
  function shaderText(name) {
    const stage = (kind) => {
      const element = document.getElementById(`shader-${name}-${kind}`);
      element.remove();
      return element.textContent;
    };
    return { vertex: kVersion + kRecordAccess + stage('vertex'), fragment: kVersion + stage('fragment') };
  }
  const kShaders = {};
  for (const name of ['quad', 'line', 'thin_line', 'stroke', 'solid', 'grid_quad', 'grid_mesh', 'grid_lod'])
    kShaders[name] = shaderText(name);

  // ---- GL set-up ------------------------------------------------------------

  const gl = canvas.getContext('webgl2', { antialias: true, alpha: false, preserveDrawingBuffer: false });

  // Records drawn per indexed draw: their corners are numbered from 0 with
  // 16-bit indices, and u_base moves them to the records.
  const kRecordsPerIndexedDraw = 16384;

  function compile(kind, source) {
    const shader = gl.createShader(kind);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS))
      throw new Error('shader compilation failed: ' + gl.getShaderInfoLog(shader));
    return shader;
  }

  function program(text) {
    const { vertex, fragment } = text;
    const p = gl.createProgram();
    gl.attachShader(p, compile(gl.VERTEX_SHADER, vertex));
    gl.attachShader(p, compile(gl.FRAGMENT_SHADER, fragment));
    gl.linkProgram(p);
    if (!gl.getProgramParameter(p, gl.LINK_STATUS))
      throw new Error('shader linking failed: ' + gl.getProgramInfoLog(p));
    const u = {};
    const n = gl.getProgramParameter(p, gl.ACTIVE_UNIFORMS);
    for (let i = 0; i < n; ++i) {
      const name = gl.getActiveUniform(p, i).name;
      u[name] = gl.getUniformLocation(p, name);
    }
    gl.useProgram(p);
    if (u.u_data) gl.uniform1i(u.u_data, 0);
    if (u.u_grid_points) gl.uniform1i(u.u_grid_points, 1);
    if (u.u_grid_edges) gl.uniform1i(u.u_grid_edges, 2);
    return { id: p, uniforms: u };
  }

  // A record array as an integer texture, texel i at (i % kTexelsPerRow,
  // i / kTexelsPerRow): the full rows, then the rest of the last row.
  function upload(bytes) {
    const texels = bytes.length / 16;
    const rows = Math.max(1, Math.ceil(texels / kTexelsPerRow));
    if (rows > gl.getParameter(gl.MAX_TEXTURE_SIZE)) throw new Error('the scene is too large for this browser');
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA32UI, kTexelsPerRow, rows);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    const words = new Uint32Array(bytes.buffer, bytes.byteOffset, texels * 4);
    const full = Math.floor(texels / kTexelsPerRow);
    if (full > 0) gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, kTexelsPerRow, full, gl.RGBA_INTEGER, gl.UNSIGNED_INT, words, 0);
    const rest = texels - full * kTexelsPerRow;
    if (rest > 0)
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, full, rest, 1, gl.RGBA_INTEGER, gl.UNSIGNED_INT, words, full * kTexelsPerRow * 4);
    return t;
  }

  // ---- Drawing ----------------------------------------------------------------

  function setCommon(prog, lv, width, height, pass) {
    const u = prog.uniforms;
    gl.useProgram(prog.id);
    gl.uniformMatrix4fv(u.u_view_proj, false, lv.viewProj);
    if (u.u_viewport) gl.uniform2f(u.u_viewport, width, height);
    if (u.u_width_scale) gl.uniform1f(u.u_width_scale, width / 1000);
    if (u.u_right) gl.uniform3fv(u.u_right, lv.right);
    if (u.u_up) gl.uniform3fv(u.u_up, lv.up);
    if (u.u_eye) gl.uniform3fv(u.u_eye, lv.eye);
    if (u.u_pass) gl.uniform1i(u.u_pass, pass);
    if (u.u_shade) gl.uniform1i(u.u_shade, lv.shade ? 1 : 0);
    if (u.u_toward_eye) gl.uniform3fv(u.u_toward_eye, lv.towardEye);
  }

  // Draws records [begin, end) of a record texture: four corners of two
  // triangles each, or the two ends of a GL line.
  function drawRange(prog, texture, begin, end, lines) {
    gl.bindTexture(gl.TEXTURE_2D, texture);
    if (lines) {
      if (prog.uniforms.u_base) gl.uniform1i(prog.uniforms.u_base, 0);
      gl.drawArrays(gl.LINES, begin * 2, (end - begin) * 2);
      return;
    }
    for (let r = begin; r < end; r += kRecordsPerIndexedDraw) {
      gl.uniform1i(prog.uniforms.u_base, r);
      gl.drawElements(gl.TRIANGLES, Math.min(kRecordsPerIndexedDraw, end - r) * 6, gl.UNSIGNED_SHORT, 0);
    }
  }

  // A record number of the scene as the page's, whose arrays close up over
  // the records of the grids carried as lattices (g.cut, per kind, in order).
  function pageIndex(g, kind, i) {
    let n = i;
    for (const [a, z] of g.cut[kind]) {
      if (z > i) break;
      n -= z - a;
    }
    return n;
  }

  // A grid's records [begin, end) are drawn coarse now: while dragging, when
  // the page has a coarse drawing of them.
  const swapOf = (g, kind, range) =>
    g.dragging ? g.swaps.find((s) => s.kind === kind && s.fine[0] === range[0] && s.fine[1] === range[1]) : undefined;

  // The pieces of a batch's range of one record kind that are drawn from
  // the record arrays, in the page's numbers: the range without the records
  // of grids carried as lattices, and while dragging without the large
  // grids' records it holds and with their coarse records instead.
  function batchPieces(g, b, kind) {
    const [begin, end] = b.ranges[kind];
    if (begin === end) return [];
    const cuts = g.cut[kind].slice();
    const coarse = [];
    if (g.dragging)
      for (const s of g.swaps)
        if (s.kind === kind && s.fine[0] >= begin && s.fine[1] <= end) {
          cuts.push(s.fine);
          coarse.push(s.coarse);
        }
    let pieces = [[begin, end]];
    for (const [cb, ce] of cuts)
      pieces = pieces.flatMap(([a, z]) => (ce <= a || cb >= z ? [[a, z]]
        : [[a, cb], [ce, z]].filter(([x, y]) => x < y)));
    return pieces.concat(coarse).map(([a, z]) => [pageIndex(g, kind, a), pageIndex(g, kind, z)]);
  }

  // The parts (draws of quads, kind 0, or meshes, kind 2) of the grids
  // carried as lattices that lie in a batch's range and are drawn in full.
  function gridParts(g, b, kind) {
    const [begin, end] = b.ranges[kind];
    const parts = [];
    for (const grid of g.grids)
      for (const part of kind === 0 ? grid.draws : grid.mesh ? [grid.mesh] : [])
        if (part.range[0] >= begin && part.range[1] <= end && !swapOf(g, kind, part.range)) parts.push({ grid, part });
    return parts;
  }

  // The mean cell of a grid on the picture, in pixels, under viewProj and a
  // batch's model: the square root of the area of its box's outline on the
  // picture over its number of cells; -1 when the box reaches behind the eye.
  function meanCellPixels(grid, viewProj, model, width, height) {
    const m = multiply(viewProj, model);
    let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    for (let c = 0; c < 8; ++c) {
      const p = [0, 1, 2].map((k) => ((c >> k) & 1 ? grid.high[k] : grid.low[k]));
      const v = [0, 1, 2, 3].map((r) => m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
      if (v[3] <= 0) return -1;
      const sx = (v[0] / v[3]) * 0.5 * width, sy = (v[1] / v[3]) * 0.5 * height;
      x0 = Math.min(x0, sx);
      x1 = Math.max(x1, sx);
      y0 = Math.min(y0, sy);
      y1 = Math.max(y1, sy);
    }
    return Math.sqrt(((x1 - x0) * (y1 - y0)) / ((grid.rows - 1) * (grid.cols - 1)));
  }

  // grid_mesh_coarseness of appearance.h: 1 when the grid's box reaches
  // behind the eye.
  function meshCoarseness(g, grid, viewProj, model, width, height) {
    const cell = meanCellPixels(grid, viewProj, model, width, height);
    if (cell < 0) return 1;
    const share = g.gridWireShare;
    return Math.min(1, Math.max(0, (cell - share) / share));
  }

  // The quads of the grids carried as lattices: indexed triangles over
  // their points, a face and its underside in one draw.
  function drawGridPasses(g, layer, lv, width, height, pass) {
    if (pass === 0) for (const grid of g.grids) grid.tinted = false;
    const u = g.gridQuad.uniforms;
    for (const b of g.batches) {
      if (b.layer !== layer) continue;
      for (const { grid, part } of gridParts(g, b, 0)) {
        const step = levelStep(g, grid, lv.viewProj, b.model, width, height);
        if (step > 0) {
          if (pass === 0) drawLevel(g, grid, gridLevel(g, grid, step), lv, b.model, width, height);
          continue;
        }
        setCommon(g.gridQuad, lv, width, height, pass);
        gl.uniformMatrix4fv(u.u_model, false, b.model);
        gl.uniform1f(u.u_flip, part.flip);
        gl.uniform1f(u.u_back_flip, part.backFlip);
        gl.bindVertexArray(part.vao);
        if (part.twoSided) gl.disable(gl.CULL_FACE);
        gl.drawElements(gl.TRIANGLES, part.indices, gl.UNSIGNED_INT, 0);
        gl.enable(gl.CULL_FACE);
      }
    }
    gl.bindVertexArray(g.vao);
  }

  // A grid with levels of detail whose mean cell is at most half
  // g.detailCellPixels on the picture is drawn, as scenevu draws it, from
  // the coarsest level whose cells are at most that many pixels: its step
  // (2, 4, 8 ..., the lattice's cells a level's cell merges on a side), or
  // 0 to draw it in full.
  function levelStep(g, grid, viewProj, model, width, height) {
    if (!grid.levels) return 0;
    const cell = meanCellPixels(grid, viewProj, model, width, height);
    if (!(cell >= 0) || cell > g.detailCellPixels / 2) return 0;
    let step = 2;
    while (cell * step * 2 <= g.detailCellPixels && 4 * step < Math.min(grid.rows, grid.cols)) step *= 2;
    return step;
  }

  // A level of detail of a grid (made once, when first drawn): per pass
  // two texels per point of the level, (x, y, z, colour) and the point's
  // normal, and its cells as indexed triangles, each ending at the point
  // that holds the cell's colour. A point of the level is the lattice's
  // point (min(i step, rows - 1), min(j step, cols - 1)), its height and
  // normal the means of those of the points within half a step of it (the
  // normal not made unit again: a rough surface stays as dark as its cells
  // are on average); a cell's colour is the mean of those of the cells it
  // merges that are there, and it is there when any of them is.
  function gridLevel(g, grid, step) {
    grid.levelCache = grid.levelCache || {};
    if (grid.levelCache[step]) return grid.levelCache[step];
    const { rows, cols } = grid;
    const { position, normal, pad } = grid.lattice;
    const lr = Math.ceil((rows - 1) / step) + 1, lc = Math.ceil((cols - 1) / step) + 1;
    const half = step >> 1;
    const words = new Uint32Array(8 * lr * lc);
    const floats = new Float32Array(words.buffer);
    for (let li = 0; li < lr; ++li)
      for (let lj = 0; lj < lc; ++lj) {
        const pi = Math.min(li * step, rows - 1), pj = Math.min(lj * step, cols - 1);
        let y = 0, nx = 0, ny = 0, nz = 0, count = 0;
        for (let i = Math.max(0, pi - half); i <= Math.min(rows - 1, pi + half); ++i)
          for (let j = Math.max(0, pj - half); j <= Math.min(cols - 1, pj + half); ++j) {
            const p = i * cols + j;
            const h = position[3 * (p + pad) + 1];
            const m = Math.hypot(normal[3 * p], normal[3 * p + 1], normal[3 * p + 2]);
            if (Number.isNaN(h) || !(m > 0)) continue;
            y += h;
            nx += normal[3 * p] / m;
            ny += normal[3 * p + 1] / m;
            nz += normal[3 * p + 2] / m;
            ++count;
          }
        const q = 8 * (li * lc + lj);
        floats[q] = position[3 * (pi * cols + pj + pad)];
        floats[q + 1] = count > 0 ? y / count : NaN;
        floats[q + 2] = position[3 * (pi * cols + pj + pad) + 2];
        floats[q + 4] = count > 0 ? nx / count : 0;
        floats[q + 5] = count > 0 ? ny / count : 1;
        floats[q + 6] = count > 0 ? nz / count : 0;
      }
    const level = { step: step, cols: lc, passes: [] };
    for (const pass of grid.passes) {
      const mine = words.slice();
      const index = new Uint32Array(6 * (lr - 1) * (lc - 1));
      let k = 0;
      for (let li = 0; li + 1 < lr; ++li)
        for (let lj = 0; lj + 1 < lc; ++lj) {
          const sum = [0, 0, 0, 0];
          let count = 0;
          for (let i = li * step; i < Math.min((li + 1) * step, rows - 1); ++i)
            for (let j = lj * step; j < Math.min((lj + 1) * step, cols - 1); ++j) {
              const c = i * (cols - 1) + j;
              if (!hasBit(pass.cells, c)) continue;
              const w = pass.cellColors[c];
              for (let ch = 0; ch < 4; ++ch) sum[ch] += (w >>> (8 * ch)) & 255;
              ++count;
            }
          if (count === 0) continue;
          const a = li * lc + lj, b = a + lc, d = a + 1, e = b + 1;
          const mean = sum.map((v) => Math.round(v / count));
          mine[8 * e + 3] = (mean[0] | (mean[1] << 8) | (mean[2] << 16) | (mean[3] << 24)) >>> 0;
          index.set(pass.rowStep ? [a, b, e, d, a, e] : [a, d, e, b, a, e], 6 * k++);
        }
      const vao = gl.createVertexArray();
      gl.bindVertexArray(vao);
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, gl.createBuffer());
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, index.subarray(0, 6 * k), gl.STATIC_DRAW);
      gl.bindVertexArray(g.vao);
      level.passes.push({ texture: upload(new Uint8Array(mine.buffer)), vao: vao, count: 6 * k });
    }
    grid.levelCache[step] = level;
    return level;
  }

  // A level of a grid, with its mesh's tint where the page carries the mesh
  // (whose lines this frame then leaves out).
  function drawLevel(g, grid, level, lv, model, width, height) {
    const u = g.gridLod.uniforms;
    setCommon(g.gridLod, lv, width, height, 0);
    gl.uniformMatrix4fv(u.u_model, false, model);
    gl.uniform1i(u.u_base, 0);
    gl.uniform1i(u.u_lod_cols, level.cols);
    gl.uniform1i(u.u_lod_step, level.step);
    gl.uniform1i(u.u_grid_rows, grid.rows);
    gl.uniform1i(u.u_grid_cols, grid.cols);
    const m = grid.mesh;
    gl.uniform1f(u.u_tint_width, m ? (width <= 1000 ? 1 : Math.max(1, (m.thick * width) / 1000)) : 0);
    const c = m ? m.color : 0;
    gl.uniform4f(u.u_tint_color, (c & 255) / 255, ((c >>> 8) & 255) / 255, ((c >>> 16) & 255) / 255, (c >>> 24) / 255);
    if (m) grid.tinted = true;
    for (const p of level.passes) {
      gl.bindTexture(gl.TEXTURE_2D, p.texture);
      gl.bindVertexArray(p.vao);
      gl.drawElements(gl.TRIANGLES, p.count, gl.UNSIGNED_INT, 0);
    }
    gl.bindVertexArray(g.vao);
  }

  // The meshes of the grids carried as lattices, one pixel wide, by the
  // spacing rule: the edges along the rows, then along the columns.
  function drawGridMeshes(g, layer, lv, width, height) {
    setCommon(g.gridMesh, lv, width, height, 0);
    const u = g.gridMesh.uniforms;
    for (const b of g.batches) {
      if (b.layer !== layer) continue;
      for (const { grid, part } of gridParts(g, b, 2)) {
        if (grid.tinted) continue;
        gl.uniformMatrix4fv(u.u_model, false, b.model);
        gl.uniform1f(u.u_grid_coarse, meshCoarseness(g, grid, lv.viewProj, b.model, width, height));
        gl.uniform1i(u.u_grid_rows, grid.rows);
        gl.uniform1i(u.u_grid_cols, grid.cols);
        const c = part.color;
        gl.uniform4f(u.u_mesh_color, (c & 255) / 255, ((c >>> 8) & 255) / 255, ((c >>> 16) & 255) / 255, (c >>> 24) / 255);
        for (const d of [0, 1]) {
          if (part.counts[d] === 0) continue;
          gl.uniform1i(u.u_down, d);
          gl.bindVertexArray(part.vaos[d]);
          gl.drawElements(gl.LINES, part.counts[d], gl.UNSIGNED_INT, 0);
        }
      }
    }
    gl.bindVertexArray(g.vao);
  }

  // The batches' ranges of one record kind.
  function drawBatches(g, prog, layer, kind, texture, lines) {
    for (const b of g.batches) {
      const [begin, end] = b.ranges[kind];
      if (b.layer !== layer || begin === end) continue;
      gl.uniformMatrix4fv(prog.uniforms.u_model, false, b.model);
      for (const [pb, pe] of batchPieces(g, b, kind)) if (pb < pe) drawRange(prog, texture, pb, pe, lines);
    }
  }

  // The batches' ranges of lines or thin lines (kind 1 or 2), drawn lines
  // with the dense-line fade, the strokes of texts among them without.
  function drawLineBatches(g, prog, layer, kind, texture, lines) {
    const texts = g.textLines[kind - 1];
    const part = (begin, end, dense) => {
      if (begin >= end) return;
      gl.uniform1i(prog.uniforms.u_dense, dense ? 1 : 0);
      drawRange(prog, texture, begin, end, lines);
    };
    for (const b of g.batches) {
      if (b.layer !== layer || b.ranges[kind][0] === b.ranges[kind][1]) continue;
      gl.uniformMatrix4fv(prog.uniforms.u_model, false, b.model);
      for (const [begin, end] of batchPieces(g, b, kind)) {
        let at = begin;
        for (const [tb, te] of texts) {
          if (te <= begin) continue;
          if (tb >= end) break;
          part(at, Math.max(tb, begin), true);
          part(Math.max(tb, begin), Math.min(te, end), false);
          at = Math.min(te, end);
        }
        part(at, end, true);
      }
    }
  }

  // Every line of the scene is drawn here, by the renderer's rules. Thin
  // lines stay one pixel wide up to the default width of 1000 pixels, as GL
  // lines; wider pictures widen them with the rest. Dense lines fade (their
  // alpha); every other line has alpha 1, which blending leaves as it is.
  function drawLines(g, layer, lv, width, height) {
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    setCommon(g.line, lv, width, height, 0);
    drawLineBatches(g, g.line, layer, 1, g.lines, false);
    if (width <= 1000) {
      setCommon(g.thinLine, lv, width, height, 0);
      drawLineBatches(g, g.thinLine, layer, 2, g.thinLines, true);
    } else {
      drawLineBatches(g, g.line, layer, 2, g.thinLines, false);
    }
    if (g.grids.length > 0) drawGridMeshes(g, layer, lv, width, height);
    gl.disable(gl.BLEND);
    setCommon(g.stroke, lv, width, height, 0);
    drawBatches(g, g.stroke, layer, 3, g.strokes, false);
  }

  function drawSolids(g, layer) {
    for (const s of g.solids) {
      if (s.layer !== layer || s.count === 0) continue;
      const verts = s.nslices === 0 ? 36 : 12 * s.nslices;
      gl.uniform1i(g.solid.uniforms.u_slices, s.nslices);
      gl.bindTexture(gl.TEXTURE_2D, s.texture);
      const perDraw = Math.max(1, Math.floor((1 << 26) / verts));
      for (let r = 0; r < s.count; r += perDraw)
        gl.drawArrays(gl.TRIANGLES, r * verts, Math.min(perDraw, s.count - r) * verts);
    }
  }

  function drawLayer(g, layer, lv, width, height, pass) {
    // Filled faces are pushed back a little so that lines lying on them win.
    gl.enable(gl.CULL_FACE);
    gl.enable(gl.POLYGON_OFFSET_FILL);
    gl.polygonOffset(1, 1);
    setCommon(g.quad, lv, width, height, pass);
    drawBatches(g, g.quad, layer, 0, g.quads, false);
    if (g.grids.length > 0) drawGridPasses(g, layer, lv, width, height, pass);
    setCommon(g.solid, lv, width, height, pass);
    drawSolids(g, layer);
    gl.disable(gl.POLYGON_OFFSET_FILL);
    gl.disable(gl.CULL_FACE);
    if (pass !== 0) return; // lines and texts are always opaque
    drawLines(g, layer, lv, width, height);
  }

  function draw(g, view, width, height) {
    gl.viewport(0, 0, width, height);
    gl.clearColor(g.background[0], g.background[1], g.background[2], 1);
    gl.depthMask(true);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LESS);
    gl.frontFace(gl.CCW);
    gl.cullFace(gl.BACK);
    gl.disable(gl.BLEND);
    const axes = viewAxes(view);
    const eye = viewEye(view);
    const back = {
      viewProj: viewProjection(view, width, height),
      right: axes.right,
      up: axes.up,
      eye: eye,
      shade: g.shaded,
      towardEye: normalize(sub(eye, view.target)),
    };
    const front = {
      viewProj: frameProjection(width, height),
      right: [1, 0, 0],
      up: [0, 1, 0],
      eye: [50, 0, 1e6],
      shade: false,
      towardEye: [0, 0, 1],
    };
    for (const layer of [0, 1]) {
      const lv = layer === 0 ? back : front;
      if (layer === 1) gl.clear(gl.DEPTH_BUFFER_BIT);
      drawLayer(g, layer, lv, width, height, 0);
      if (g.translucent) {
        gl.depthMask(false);
        gl.enable(gl.BLEND);
        gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
        drawLayer(g, layer, lv, width, height, 1);
        gl.disable(gl.BLEND);
        gl.depthMask(true);
      }
    }
  }

  function createGpuScene(scene) {
    const g = {
      quad: program(kShaders.quad),
      line: program(kShaders.line),
      thinLine: program(kShaders.thin_line),
      stroke: program(kShaders.stroke),
      solid: program(kShaders.solid),
      gridQuad: program(kShaders.grid_quad),
      gridMesh: program(kShaders.grid_mesh),
      gridLod: program(kShaders.grid_lod),
      shaded: scene.shaded,
      translucent: scene.translucent,
      grids: scene.grids,
      gridWireShare: scene.gridWireShare,
      detailCellPixels: scene.detailCellPixels,
      batches: scene.batches,
      background: scene.background,
      swaps: scene.swaps,
      dragging: false,
    };
    g.cut = [0, 1, 2, 3].map((kind) => scene.grids.flatMap((grid) =>
      (kind === 0 ? grid.passes : kind === 2 && grid.mesh ? [grid.mesh] : []).map((p) => p.range))
      .sort((a, b) => a[0] - b[0]));
    g.textLines = scene.textLines.map((ranges, k) =>
      ranges.map(([a, z]) => [pageIndex(g, k + 1, a), pageIndex(g, k + 1, z)]));
    for (const grid of scene.grids) createGpuGrid(g, grid);
    g.vao = gl.createVertexArray();
    gl.bindVertexArray(g.vao);
    gl.activeTexture(gl.TEXTURE0);
    // Corner numbers of kRecordsPerIndexedDraw records: 0 1 2, 0 2 3, 4 5 6 ...
    const indices = new Uint16Array(kRecordsPerIndexedDraw * 6);
    for (let r = 0; r < kRecordsPerIndexedDraw; ++r)
      for (let k = 0; k < 6; ++k) indices[r * 6 + k] = 4 * r + [0, 1, 2, 0, 2, 3][k];
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, indices, gl.STATIC_DRAW);
    g.quads = upload(scene.quads);
    g.lines = upload(scene.lines);
    g.thinLines = upload(scene.thinLines);
    g.strokes = upload(scene.strokes);
    g.solids = scene.solidGroups.map((s) => ({
      layer: s.layer,
      nslices: s.nslices,
      count: s.count,
      texture: upload(s.records),
    }));
    return g;
  }

  // A grid carried as a lattice on the GPU: its points with their normals
  // (the mean of the unit face normals of the cells they are a corner of,
  // turned up, as scenevu lights a surface smoothly), the colours of its
  // cells on the points that end them, its triangles and its mesh's edges.
  // A pass of quads and one over the same cells in the other order (a face
  // and its underside) make one draw of triangles seen from both sides.
  function createGpuGrid(g, grid) {
    const { rows, cols, xs, zs, heights } = grid;
    const n = rows * cols;
    const cells = (rows - 1) * (cols - 1);
    // The points' buffer has `pad` points of room on either side, so that
    // the mesh's attributes can read it at offsets before and after a point.
    const pad = cols + 1;
    const position = new Float32Array(3 * (n + 2 * pad));
    for (let i = 0, p = pad; i < rows; ++i)
      for (let j = 0; j < cols; ++j, ++p) {
        position[3 * p] = xs[j];
        position[3 * p + 1] = heights[p - pad];
        position[3 * p + 2] = zs[i];
      }
    const present = new Uint8Array(cells);
    for (const pass of grid.passes) for (let c = 0; c < cells; ++c) if (hasBit(pass.cells, c)) present[c] = 1;
    const normal = new Float32Array(3 * n);
    grid.low = [Infinity, Infinity, Infinity];
    grid.high = [-Infinity, -Infinity, -Infinity];
    const f = [0, 0, 0];
    for (let i = 0, c = 0; i + 1 < rows; ++i)
      for (let j = 0; j + 1 < cols; ++j, ++c) {
        if (!present[c]) continue;
        const a = i * cols + j, b = a + cols, d = a + 1, e = b + 1;
        const at = (p, k) => position[3 * (p + pad) + k];
        const d1x = at(e, 0) - at(a, 0), d1y = at(e, 1) - at(a, 1), d1z = at(e, 2) - at(a, 2);
        const d2x = at(d, 0) - at(b, 0), d2y = at(d, 1) - at(b, 1), d2z = at(d, 2) - at(b, 2);
        f[0] = d1y * d2z - d1z * d2y;
        f[1] = d1z * d2x - d1x * d2z;
        f[2] = d1x * d2y - d1y * d2x;
        let len = Math.hypot(f[0], f[1], f[2]);
        if (!(len > 0)) continue;
        if (f[1] < 0) len = -len;
        for (const p of [a, b, d, e])
          for (let k = 0; k < 3; ++k) {
            normal[3 * p + k] += f[k] / len;
            grid.low[k] = Math.min(grid.low[k], at(p, k));
            grid.high[k] = Math.max(grid.high[k], at(p, k));
          }
      }
    const buffer = (target, data) => {
      const id = gl.createBuffer();
      gl.bindBuffer(target, id);
      gl.bufferData(target, data, gl.STATIC_DRAW);
      return id;
    };
    const positions = buffer(gl.ARRAY_BUFFER, position);
    const normals = buffer(gl.ARRAY_BUFFER, normal);
    const attribute = (prog, name, id, size, type, normalized, offset) => {
      const at = gl.getAttribLocation(prog.id, name);
      if (at < 0) return;
      gl.bindBuffer(gl.ARRAY_BUFFER, id);
      gl.enableVertexAttribArray(at);
      gl.vertexAttribPointer(at, size, type, normalized, 0, offset);
    };
    // The colours of a pass's cells on the points that end them.
    const colours = (pass) => {
      const colour = new Uint32Array(n);
      for (let i = 0, c = 0, k = 0; i + 1 < rows; ++i)
        for (let j = 0; j + 1 < cols; ++j, ++c) if (hasBit(pass.cells, c)) colour[(i + 1) * cols + j + 1] = pass.colors[k++];
      return buffer(gl.ARRAY_BUFFER, new Uint8Array(colour.buffer));
    };
    const sameCells = (p, q) => p.cells.length === q.cells.length && p.cells.every((w, i) => w === q.cells[i]);
    const [first, second] = grid.passes;
    const groups = grid.passes.length === 2 && first.rowStep !== second.rowStep && sameCells(first, second)
      ? [[first, second]] : grid.passes.map((p) => [p]);
    grid.draws = groups.map(([face, under]) => {
      const index = new Uint32Array(6 * (face.range[1] - face.range[0]));
      let k = 0;
      for (let i = 0, c = 0; i + 1 < rows; ++i)
        for (let j = 0; j + 1 < cols; ++j, ++c) {
          if (!hasBit(face.cells, c)) continue;
          const a = i * cols + j, b = a + cols, d = a + 1, e = b + 1;
          // Both triangles end at e, the point that carries the cell's colours.
          index.set(face.rowStep ? [a, b, e, d, a, e] : [a, d, e, b, a, e], 6 * k++);
        }
      const vao = gl.createVertexArray();
      gl.bindVertexArray(vao);
      attribute(g.gridQuad, 'a_position', positions, 3, gl.FLOAT, false, 12 * pad);
      attribute(g.gridQuad, 'a_normal', normals, 3, gl.FLOAT, false, 0);
      const faceColours = colours(face);
      attribute(g.gridQuad, 'a_color', faceColours, 4, gl.UNSIGNED_BYTE, true, 0);
      attribute(g.gridQuad, 'a_back_color', under ? colours(under) : faceColours, 4, gl.UNSIGNED_BYTE, true, 0);
      buffer(gl.ELEMENT_ARRAY_BUFFER, index);
      gl.bindVertexArray(null);
      return {
        range: face.range,
        vao: vao,
        indices: 6 * k,
        flip: face.down ? -1 : 1,
        backFlip: under && under.down ? -1 : 1,
        twoSided: under !== undefined,
      };
    });
    if (grid.mesh) {
      const m = grid.mesh;
      m.vaos = [];
      m.counts = [];
      for (const down of [0, 1]) {
        const bits = down ? m.alongColumn : m.alongRow;
        const step = down ? cols : 1, across = down ? 1 : cols;
        let count = 0;
        for (let p = 0; p < n; ++p) if (hasBit(bits, p)) ++count;
        const index = new Uint32Array(2 * count);
        for (let p = 0, k = 0; p < n; ++p)
          if (hasBit(bits, p)) {
            index[k++] = p;
            index[k++] = p + step;
          }
        const vao = gl.createVertexArray();
        gl.bindVertexArray(vao);
        attribute(g.gridMesh, 'a_point', positions, 3, gl.FLOAT, false, 12 * pad);
        attribute(g.gridMesh, 'a_from', positions, 3, gl.FLOAT, false, 12 * (pad - step));
        attribute(g.gridMesh, 'a_beside', positions, 3, gl.FLOAT, false, 12 * (pad - step + across));
        attribute(g.gridMesh, 'a_before', positions, 3, gl.FLOAT, false, 12 * (pad - step - across));
        buffer(gl.ELEMENT_ARRAY_BUFFER, index);
        gl.bindVertexArray(null);
        m.vaos.push(vao);
        m.counts.push(2 * count);
      }
      delete m.alongRow;
      delete m.alongColumn;
    }
    if (grid.levels) {
      // Kept for the levels of detail: the points, their normals and each
      // pass's colours by cell.
      grid.lattice = { position: position, normal: normal, pad: pad };
      for (const pass of grid.passes) {
        pass.cellColors = new Uint32Array(cells);
        for (let c = 0, k = 0; c < cells; ++c) if (hasBit(pass.cells, c)) pass.cellColors[c] = pass.colors[k++];
      }
    }
    for (const pass of grid.passes) {
      if (!grid.levels) delete pass.cells;
      delete pass.colors;
    }
    delete grid.xs;
    delete grid.zs;
    delete grid.heights;
  }

  // ---- The page ---------------------------------------------------------------

  // The data block: base64 of one zlib stream, inflated by the browser.
  async function loadScene() {
    const text = document.getElementById('scene-data').textContent;
    // The browser's own base64 decoder where there is one: many times faster.
    const packed = Uint8Array.fromBase64 ? Uint8Array.fromBase64(text) : new Uint8Array(decodeBase64(text));
    const source = new ReadableStream({
      start(controller) {
        controller.enqueue(packed);
        controller.close();
      },
    });
    const reader = source.pipeThrough(new DecompressionStream('deflate')).getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      size += value.length;
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const p of parts) {
      bytes.set(p, at);
      at += p.length;
    }
    return readScene(bytes.buffer);
  }

  let scene;
  let g;
  try {
    if (!gl) throw new Error('this browser cannot show the plot: WebGL2 is not available');
    if (typeof DecompressionStream !== 'function') throw new Error('this browser is too old to show the plot');
    scene = await loadScene();
    if (scene.title) document.title = scene.title;
    g = createGpuScene(scene);
    // The records live on in GL only: let the page's copies go.
    document.getElementById('scene-data').remove();
    scene = { start: scene.start, plot: scene.plot };
  } catch (e) {
    fail(e.message);
    return;
  }
  canvas.addEventListener('webglcontextlost', () => fail('the browser dropped the plot\'s drawing; reload the page'));

  let view = copyView(scene.start);
  let frames = 0;
  let pending = false;

  function frame() {
    pending = false;
    const width = canvas.width;
    const height = canvas.height;
    draw(g, view, width, height);
    canvas.dataset.frames = String(++frames);
  }
  function redraw() {
    if (!pending) {
      pending = true;
      requestAnimationFrame(frame);
    }
  }

  // The drawing buffer follows the canvas's size on screen in device pixels,
  // so the plot keeps its proportions at any window size and stays sharp on
  // any screen (also when the window moves to a screen of other pixels).
  function fit(entries) {
    const box = entries && entries.length ? entries[entries.length - 1].devicePixelContentBoxSize : null;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, box ? box[0].inlineSize : Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, box ? box[0].blockSize : Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      redraw();
    }
  }
  const observer = new ResizeObserver(fit);
  try {
    observer.observe(canvas, { box: 'device-pixel-content-box' });
  } catch (e) {
    observer.observe(canvas);
  }
  // A change of device pixels alone does not always reach the observer.
  function watchRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      fit();
      watchRatio();
    }, { once: true });
  }
  watchRatio();
  fit();

  // Pointers: a mouse drags with a button; on a touch screen one finger
  // orbits and two fingers zoom (their spread) and pan (their middle).
  const pointers = new Map();
  let mode = null;

  function spread() {
    const [a, b] = Array.from(pointers.values());
    return { d: Math.hypot(a.x - b.x, a.y - b.y), x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
  }
  let lastTwo = null;

  canvas.addEventListener('pointerdown', (e) => {
    canvas.setPointerCapture(e.pointerId);
    pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (e.pointerType === 'touch') {
      mode = pointers.size >= 2 ? 'two' : 'orbit';
      if (mode === 'two') lastTwo = spread();
    } else {
      mode = e.button === 2 || (e.button === 0 && e.shiftKey) ? 'pan' : e.button === 0 ? 'orbit' : null;
    }
    e.preventDefault();
  });

  canvas.addEventListener('pointermove', (e) => {
    const p = pointers.get(e.pointerId);
    if (!p) return;
    const dx = e.clientX - p.x;
    const dy = e.clientY - p.y;
    p.x = e.clientX;
    p.y = e.clientY;
    if (mode === 'orbit') {
      // The scene turns with the pointer: dragging right turns its front to
      // the right, dragging down tips its top toward the viewer.
      orbit(view, -dx * kDegreesPerPixel, dy * kDegreesPerPixel);
    } else if (mode === 'pan') {
      panWithin(view, dx, dy, canvas.clientHeight, scene.plot);
    } else if (mode === 'two' && pointers.size >= 2) {
      const now = spread();
      if (lastTwo.d > 0 && now.d > 0) zoomWithin(view, lastTwo.d / now.d, scene.plot);
      panWithin(view, now.x - lastTwo.x, now.y - lastTwo.y, canvas.clientHeight, scene.plot);
      lastTwo = now;
    } else {
      return;
    }
    // While the pointer drags, the large grids are drawn coarse.
    g.dragging = g.swaps.length > 0;
    redraw();
  });

  function release(e) {
    if (!pointers.delete(e.pointerId)) return;
    if (pointers.size === 0) {
      mode = null;
      // At rest: the full drawing again.
      if (g.dragging) {
        g.dragging = false;
        redraw();
      }
    }
    else if (e.pointerType === 'touch') mode = pointers.size >= 2 ? 'two' : 'orbit';
    if (mode === 'two') lastTwo = spread();
  }
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  canvas.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      const pixels = e.deltaMode === 1 ? e.deltaY * 40 : e.deltaMode === 2 ? e.deltaY * 800 : e.deltaY;
      zoomWithin(view, Math.pow(kZoomPerWheelStep, -pixels / kWheelPixelsPerStep), scene.plot);
      redraw();
    },
    { passive: false },
  );

  const help = document.getElementById('help');
  help.textContent =
    'Left drag turns the plot, the wheel zooms, right drag or shift + left drag pans, r resets the view, ' +
    'h or ? shows or hides this. On a touch screen one finger turns, two fingers zoom and pan.';

  window.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'r' || e.key === 'R') {
      view = copyView(scene.start);
      redraw();
    } else if (e.key === 'h' || e.key === 'H' || e.key === '?') {
      help.hidden = !help.hidden;
    }
  });
})();
