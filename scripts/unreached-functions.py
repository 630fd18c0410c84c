#!/usr/bin/env python3
"""List functions defined in product objects that no product code reaches.

Usage: scripts/unreached-functions.py [BUILD_DIR] [SOURCE_ROOT] > result

Run it on a finished Release build (defaults: build/ and the checkout).

Reads every object file BUILD_DIR/**/CMakeFiles/*.dir/**/*.o with readelf, splits
them into product objects and test/bench objects (by source path: tests/, bench/,
or a support folder below them), builds a reference graph (symbol-table undefined
symbols + relocations, attributed to the function/object that contains them) and
classifies every global/weak FUNC defined in a product object:

  referenced     some other product function/data references it (vtable and other
                 data references count only when that data is itself reachable)
  dead-chain     referenced only by product code that is itself unreachable from
                 the roots (main, extern "C" exports, static initialisers)
  test-only      referenced only from test/bench objects
  unreferenced   referenced by nothing at all

and, apart, every member function or function declared in a product source that
no object defines and no source defines inline ("declared, never defined"; read
with universal-ctags: a pure virtual, deleted or defaulted one does not count),
and every function defined in a product source whose name the whole tree names no
more often than it is declared and defined ("defined, never named again": inline
functions nothing calls leave no symbol; overrides of library classes are left out).

Then filters (ctors/dtors of used classes, moc output, main, extern "C" plug-in
entry points, the simulator plug-in's functions inlined into callers that its
sources name, names looked up by string, test-window accessors) and a skip list.
Needs readelf and c++filt (binutils) and ctags (universal-ctags).
"""
import bisect
import collections
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build'))
SRC = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else ROOT)
JOBS = int(os.environ.get('JOBS', '2'))

# Names to leave out of the report while someone works on them.
SKIP_NAMES = set()
# Kept for the tests on purpose: the program reads a template before it
# closes the open project, so a bad template loses nothing.
ACCEPTED = {'TProject::NewFromTemplate'}
# Defined and named nowhere else on purpose.
KEPT_UNNAMED = {
    'simfw::TPluginObject::Reserved',   # keeps the plug-in interface's slot order
    'jimage::op::ListedInOrder',        # checked by a static_assert
}

MOC_NAMES = {'qt_metacall', 'qt_metacast', 'metaObject', 'qt_static_metacall', 'staticMetaObject',
             'qt_check_for_QGADGET_macro', 'qt_static_property_metacall'}
SKIP_SECTIONS = ('.eh_frame', '.debug', '.note', '.comment', '.gcc_except_table', '.group',
                 '.stack', '.llvm')


import time
T0 = time.time()


def log(msg):
    print('[%6.1fs] %s' % (time.time() - T0, msg), file=sys.stderr, flush=True)


def is_test_path(path):
    rel = os.path.relpath(path, SRC)
    if rel.startswith('build' + os.sep):
        rel = os.path.relpath(path, BUILD)
    top = rel.split(os.sep)[0]
    if top in ('tests', 'bench'):
        return True
    parts = rel.split(os.sep)
    return any(p in ('test_support', 'testsupport', 'testing') for p in parts)


def object_sources():
    """object path -> source path (from compile_commands.json when present)."""
    out = {}
    cc = os.path.join(BUILD, 'compile_commands.json')
    if os.path.exists(cc):
        for e in json.load(open(cc)):
            args = e.get('arguments') or shlex.split(e['command'])
            o = e.get('output')
            if not o and '-o' in args:
                o = args[args.index('-o') + 1]
            if o:
                out[os.path.normpath(os.path.join(e['directory'], o))] = e['file']
    return out


def all_objects():
    res = []
    for root, dirs, files in os.walk(BUILD):
        if '/CMakeFiles/' not in root + '/':
            continue
        for f in files:
            if f.endswith('.o') and '.dir' in root:
                res.append(os.path.join(root, f))
    return sorted(res)


SEC_RE = re.compile(r'^\s*\[\s*(\d+)\]\s+(\S*)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+'
                    r'([0-9a-f]+)\s+(\S*)\s+(\d+)\s+(\d+)\s+(\d+)')
SYM_RE = re.compile(r'^\s*(\d+):\s+([0-9a-f]+)\s+(\d+|0x[0-9a-f]+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*(\S*)')
RELHDR_RE = re.compile(r"^Relocation section '([^']+)' at offset (0x[0-9a-f]+)")
REL_RE = re.compile(r'^([0-9a-f]+)\s+([0-9a-f]+)\s+(\S+)\s+([0-9a-f]*)\s*(.*)$')


SUFFIX_RE = re.compile(r'(\.(localalias|cold|part|isra|constprop|lto_priv)(\.\d+)?)+$')


FUNC_HDR_RE = re.compile(r'^[0-9a-f]+ <(.+)>:$')
INSN_RE = re.compile(r'^\s+([0-9a-f]+):\s+(.*)$')
TARGET_RE = re.compile(r'<([^<>+]+)(?:\+0x[0-9a-f]+)?>\s*$')


def read_object(path):
    txt = subprocess.run(['readelf', '-W', '-S', '-s', '-r', path], capture_output=True,
                         text=True, errors='replace').stdout
    secs = {}        # idx -> (name, offset, info)
    syms = []        # (idx, value, size, type, bind, ndx, name)
    rels = []        # (target_sec_idx, offset, type, symidx, addend)
    mode = None
    cur = None
    for line in txt.splitlines():
        if line.startswith('Section Headers'):
            mode = 'S'; continue
        if line.startswith("Symbol table '.symtab'"):
            mode = 's'; continue
        if line.startswith('Symbol table'):
            mode = None; continue
        m = RELHDR_RE.match(line)
        if m:
            mode = 'r'
            off = int(m.group(2), 16)
            cur = None
            for i, (n, o, inf) in secs.items():
                if o == off and (n.startswith('.rela') or n.startswith('.rel')):
                    cur = inf
            continue
        if mode == 'S':
            m = re.match(r'^\s*\[\s*(\d+)\]\s(.*)$', line)
            if m:
                tok = m.group(2).split()
                if len(tok) >= 9 and tok[-1].isdigit():
                    secs[int(m.group(1))] = (tok[0], int(tok[3], 16), int(tok[-2]))
                elif tok and tok[0] == 'NULL':
                    secs[int(m.group(1))] = ('', 0, 0)
            elif line.startswith('Key to'):
                mode = None
        elif mode == 's':
            m = SYM_RE.match(line)
            if m:
                size = m.group(3)
                size = int(size, 16) if size.startswith('0x') else int(size)
                ndx = m.group(7)
                syms.append((int(m.group(1)), int(m.group(2), 16), size, m.group(4), m.group(5),
                             int(ndx) if ndx.isdigit() else ndx, m.group(8)))
        elif mode == 'r' and cur is not None:
            m = REL_RE.match(line.strip())
            if m and len(m.group(2)) >= 9:
                info = int(m.group(2), 16)
                rest = m.group(5)
                add = 0
                am = re.search(r'([+-])\s*([0-9a-f]+)\s*$', rest)
                if am:
                    add = int(am.group(2), 16) * (1 if am.group(1) == '+' else -1)
                rels.append((cur, int(m.group(1), 16), m.group(3), info >> 32, add))
    # Same-section references (calls/jumps/lea to functions in the same section) are
    # resolved by the assembler and leave no relocation: take them from the disassembly.
    relocated = collections.defaultdict(list)
    for (tsec, off, rtype, sidx, add) in rels:
        relocated[secs.get(tsec, ('?',))[0]].append(off)
    for k in relocated:
        relocated[k].sort()
    dis = subprocess.run(['objdump', '-d', '-w', '--no-show-raw-insn', path], capture_output=True,
                         text=True, errors='replace').stdout
    internal = []    # (container raw name, target raw name)
    sec = None
    cur = None
    insns = []

    def flush():
        offs = relocated.get(sec, [])
        for i, (a, tgt, c) in enumerate(insns):
            if not tgt:
                continue
            b = insns[i + 1][0] if i + 1 < len(insns) else a + 16
            j = bisect.bisect_left(offs, a)
            if j < len(offs) and offs[j] < b:
                continue
            internal.append((c, tgt))
        insns.clear()

    for line in dis.splitlines():
        if line.startswith('Disassembly of section '):
            flush()
            sec = line[len('Disassembly of section '):].rstrip(':')
            continue
        m = FUNC_HDR_RE.match(line)
        if m:
            cur = m.group(1)
            continue
        m = INSN_RE.match(line)
        if m:
            t = TARGET_RE.search(m.group(2))
            insns.append((int(m.group(1), 16), t.group(1) if t else None, cur))
    flush()
    return path, secs, syms, rels, internal


def demangle(names):
    names = list(names)
    if not names:
        return {}
    out = subprocess.run(['c++filt'], input='\n'.join(names) + '\n', capture_output=True,
                         text=True).stdout.split('\n')
    return dict(zip(names, out))


def base_name(dem):
    """'ns::Cls::Func(int) const' -> ('ns::Cls', 'Func')."""
    s = dem
    # strip parameter list (last top-level parenthesised group)
    depth = 0
    cut = len(s)
    for i in range(len(s) - 1, -1, -1):
        c = s[i]
        if c == ')':
            depth += 1
        elif c == '(':
            depth -= 1
            if depth == 0:
                cut = i
                break
    s = s[:cut]
    # split on top-level ::
    parts, depth, cur = [], 0, ''
    i = 0
    while i < len(s):
        c = s[i]
        if c in '<(':
            depth += 1
        elif c in '>)':
            depth -= 1
        if depth == 0 and s.startswith('::', i):
            parts.append(cur); cur = ''; i += 2; continue
        cur += c
        i += 1
    parts.append(cur)
    func = re.sub(r'<.*>$', '', parts[-1]).strip()
    func = func.split(' ')[-1] if ' ' in func and not func.startswith('operator') else func
    return '::'.join(parts[:-1]), func


def declared_never_defined(defined_names, src_files):
    """Declarations in product sources that no object and no source defines.

    defined_names: 'Class::Func' / 'ns::Func' of every function an object
    defines (any object: a test may be the only one that instantiates an
    inline template). Inline definitions are read from the sources. Compared
    by qualified name, so an overload set counts as defined once any member is.
    """
    files = [f for f in src_files if not f.startswith(('tests/', 'bench/'))]
    if not files:
        return []
    try:
        run = subprocess.run(['ctags', '--languages=C++', '--language-force=C++', '--kinds-C++=fp',
                              '--fields=+KSen', '--extras=+q', '--output-format=json', '-f', '-',
                              '-L', '-'], input='\n'.join(files) + '\n', capture_output=True,
                             text=True, cwd=SRC)
    except FileNotFoundError:
        log('ctags missing: no declarations pass (apt-get install universal-ctags)')
        return []
    declared = {}
    defined = set(defined_names)
    cache = {}

    def source_lines(path):
        if path not in cache:
            try:
                cache[path] = open(os.path.join(SRC, path), errors='replace').read().split('\n')
            except OSError:
                cache[path] = []
        return cache[path]

    for line in run.stdout.splitlines():
        try:
            tag = json.loads(line)
        except ValueError:
            continue
        name = tag.get('name', '')
        scope = tag.get('scope', '')
        if '::' not in name and scope:
            continue        # the qualified twin (--extras=+q) carries it
        if tag.get('kind') == 'function':
            defined.add(name)
            continue
        if tag.get('kind') != 'prototype':
            continue
        path = tag.get('path', '')
        if '::' not in name and not path.endswith(('.h', '.hpp')):
            continue        # a file's own declaration of a library function
        if re.fullmatch(r'[A-Z_0-9]+', name):
            continue        # a macro that reads like a declaration
        # The declaration runs from its line to the first ";".
        first = int(tag.get('line', 0) or 0)
        lines = source_lines(path)
        text = ''
        for l in lines[max(first - 1, 0):first + 15]:
            text += ' ' + l
            if ';' in l:
                break
        text = text or tag.get('pattern', '')
        if re.search(r'=\s*(0|delete|default)\s*;', text) or re.search(r'\bfriend\b', text) or \
                '__anon' in name:
            continue
        declared.setdefault(name, '%s:%s' % (tag.get('path', '?'), tag.get('line', '?')))
    # A name's last part can come with template arguments in a symbol.
    defined |= {re.sub(r'<[^<>]*>', '', d) for d in defined}
    return sorted('%s  [%s]' % (n, where) for n, where in declared.items() if n not in defined)


def never_named_again(src_files):
    """Functions defined in product sources whose name no other line names.

    Inline functions leave no symbol when nothing calls them, so the object
    graph cannot see them. A name that appears, in the whole tree with the
    tests, no more often than its own declarations and definitions is called
    by nobody. An override counts only when the base it overrides is ours.
    """
    run = subprocess.run(['ctags', '--languages=C++', '--language-force=C++', '--kinds-C++=fp',
                          '--fields=+KSen', '--output-format=json', '-f', '-', '-L', '-'],
                         input='\n'.join(src_files) + '\n', capture_output=True, text=True, cwd=SRC)
    tags = []
    for line in run.stdout.splitlines():
        try:
            tags.append(json.loads(line))
        except ValueError:
            pass
    words = collections.Counter()
    for f in src_files:
        try:
            words.update(re.findall(r'[A-Za-z_][A-Za-z_0-9]*', open(os.path.join(SRC, f), errors='replace').read()))
        except OSError:
            pass
    tagged = collections.Counter(t.get('name', '') for t in tags)
    pure = {t['name'] for t in tags if t.get('kind') == 'prototype' and re.search(r'=\s*0\s*;', t.get('pattern', ''))}
    overrides = {(t.get('scope', ''), t['name']) for t in tags if re.search(r'\boverride\b', t.get('pattern', ''))}
    out = []
    for t in tags:
        name, path, scope = t.get('name', ''), t.get('path', ''), t.get('scope', '')
        if t.get('kind') != 'function' or path.startswith(('tests/', 'bench/')) or name.startswith(('__anon', 'operator', '~')):
            continue
        if scope.split('::')[-1] == name or name == 'main':
            continue
        if '__anon' in scope and re.fullmatch(r'[a-z][A-Za-z]*', name):
            continue        # a library virtual in a file's own class
        if (scope, name) in overrides and name not in pure:
            continue
        if '%s::%s' % (scope, name) in KEPT_UNNAMED:
            continue
        if words[name] <= tagged[name]:
            out.append('%s%s  [%s:%s]' % (scope + '::' if scope else '', name, path, t.get('line', '?')))
    return sorted(set(out))


def main():
    srcmap = object_sources()
    objs = all_objects()
    if srcmap:
        # Objects of sources that were removed stay in the build folder.
        objs = [o for o in objs if os.path.normpath(o) in srcmap]
    lim = os.environ.get('LIMIT')
    if lim:
        objs = [o for o in objs if lim in o]
    log('%d objects' % len(objs))
    with ThreadPoolExecutor(JOBS) as ex:
        data = list(ex.map(read_object, objs))
    log('read')

    prod = {}
    nodes_in_obj = {}
    # node ids: global symbols by mangled name; locals by 'L:<obj>:<idx>'; anon containers
    edges = collections.defaultdict(set)     # container -> targets
    redges = collections.defaultdict(set)    # target -> containers
    node_obj = {}                            # container node -> object path
    defined_funcs = collections.defaultdict(set)  # mangled -> objects (product and test)
    func_nodes = set()
    data_nodes = set()
    roots = set()
    for path, secs, syms, rels, internal in data:
        src = srcmap.get(os.path.normpath(path), path)
        is_prod = not is_test_path(src) and not is_test_path(path)
        prod[path] = is_prod
        symidx = {}
        by_sec = collections.defaultdict(list)
        globs = {name for (idx, val, size, typ, bind, ndx, name) in syms
                 if bind in ('GLOBAL', 'WEAK') and ndx != 'UND'}
        for (idx, val, size, typ, bind, ndx, name) in syms:
            if bind in ('GLOBAL', 'WEAK') and ndx != 'UND':
                node = name
            elif bind == 'LOCAL' and typ in ('FUNC', 'OBJECT'):
                base = SUFFIX_RE.sub('', name)
                node = base if base in globs else 'L:%s:%s' % (path, base or idx)
            elif typ == 'SECTION':
                node = ('SEC', ndx)
            else:
                node = name if ndx == 'UND' else None
            symidx[idx] = (node, typ, ndx, val, bind)
            if isinstance(ndx, int) and typ in ('FUNC', 'OBJECT') and node:
                by_sec[ndx].append((val, size, node))
                node_obj[node] = path if node not in node_obj or is_prod else node_obj[node]
                if typ == 'FUNC':
                    func_nodes.add(node)
                    if bind in ('GLOBAL', 'WEAK'):
                        defined_funcs[node].add(path)
                else:
                    data_nodes.add(node)
                if bind in ('GLOBAL', 'WEAK') and typ == 'FUNC' and is_prod and \
                        (name == 'main' or not name.startswith('_Z')):
                    roots.add(node)
        # local cold parts: foo.cold -> foo
        for ndx, lst in by_sec.items():
            lst.sort()
        starts = {k: [v[0] for v in lst] for k, lst in by_sec.items()}

        def container(secidx, off):
            lst = by_sec.get(secidx)
            if not lst:
                return None
            i = bisect.bisect_right(starts[secidx], off) - 1
            while i >= 0:
                val, size, node = lst[i]
                if val <= off < val + max(size, 1):
                    return node
                if val < off - 0x100000:
                    break
                i -= 1
            return None

        for (tsec, off, rtype, sidx, add) in rels:
            sname = secs.get(tsec, ('?',))[0]
            if sname.startswith(SKIP_SECTIONS):
                continue
            tgt = symidx.get(sidx)
            if not tgt:
                continue
            node, typ, ndx, val, bind = tgt
            if isinstance(node, tuple):      # section symbol: resolve by addend
                pc = 4 if ('PC' in rtype or 'PLT' in rtype) else 0
                node = container(node[1], val + add + pc)
            if not node:
                continue
            node = SUFFIX_RE.sub('', node)
            cont = container(tsec, off)
            if cont is None:
                cont = 'ANON:%s:%s' % (path, sname)
                if is_prod and ('init_array' in sname or 'ctors' in sname or
                                 not sname.startswith(('.text', '.data', '.rodata', '.bss'))):
                    roots.add(cont)
                elif is_prod:
                    roots.add(cont)     # unknown holder in code/data: be conservative
                node_obj[cont] = path
            cont = SUFFIX_RE.sub('', cont)
            if cont == node:
                continue
            edges[cont].add(node)
            redges[node].add(cont)
            node_obj.setdefault(cont, path)

        # aliases (complete/base ctor and dtor, identical code folded): one address, many names
        at = collections.defaultdict(set)
        for (idx, val, size, typ, bind, ndx, name) in syms:
            n_ = symidx[idx][0]
            if isinstance(n_, str) and isinstance(ndx, int) and typ == 'FUNC':
                at[(ndx, val)].add(SUFFIX_RE.sub('', n_))
        for names in at.values():
            if len(names) > 1:
                for a in names:
                    for b in names:
                        if a != b:
                            edges[a].add(b)
                            redges[b].add(a)
        rawnode = {}
        for (idx, val, size, typ, bind, ndx, name) in syms:
            n_ = symidx[idx][0]
            if isinstance(n_, str) and isinstance(ndx, int) and typ in ('FUNC', 'OBJECT'):
                rawnode[name] = SUFFIX_RE.sub('', n_)
        for (craw, traw) in internal:
            c = rawnode.get(craw)
            t = rawnode.get(traw)
            if c and t and c != t:
                edges[c].add(t)
                redges[t].add(c)

    # containers of local functions ".cold" etc. are attributed by name above
    # reachability over product containers only
    def is_prod_node(n):
        return prod.get(node_obj.get(n, ''), False)

    live = set()
    stack = [r for r in roots]
    while stack:
        n = stack.pop()
        if n in live:
            continue
        live.add(n)
        for t in edges.get(n, ()):
            if t not in live:
                stack.append(t)
    # edges must stay within product: recompute live following only product containers
    live = set()
    stack = [r for r in roots if is_prod_node(r)]
    while stack:
        n = stack.pop()
        if n in live:
            continue
        live.add(n)
        if not (is_prod_node(n) or n in defined_funcs and any(prod[o] for o in defined_funcs[n])):
            continue
        for t in edges.get(n, ()):
            if t not in live:
                stack.append(t)

    log('graph + live')
    if os.environ.get('DEBUG'):
        import pickle
        pickle.dump(dict(edges=dict(edges), redges=dict(redges), roots=roots, live=live, node_obj=node_obj,
                         prod=prod, defined=dict(defined_funcs)), open('/tmp/unreached-graph.pkl', 'wb'))
    prod_funcs = [n for n, objs_ in defined_funcs.items() if any(prod[o] for o in objs_)]
    dem = demangle(prod_funcs + [c for n in prod_funcs for c in redges.get(n, ())
                                 if isinstance(c, str) and c.startswith('_Z')]
                   + [c.split(':')[-1] for n in prod_funcs for c in redges.get(n, ())
                      if isinstance(c, str) and c.startswith('L:')])
    for c in [c for n in prod_funcs for c in redges.get(n, ()) if isinstance(c, str) and c.startswith('L:')]:
        dem[c] = dem.get(c.split(':')[-1], c)

    def is_data_holder(c):
        return c in data_nodes or c.startswith('ANON:')

    results = collections.defaultdict(list)
    for n in prod_funcs:
        if n in live:
            continue
        conts = redges.get(n, set())
        prod_refs = [c for c in conts if is_prod_node(c)]
        test_refs = [c for c in conts if not is_prod_node(c)]
        if prod_refs:
            cat = 'dead-chain'
        elif test_refs:
            cat = 'test-only'
        else:
            cat = 'unreferenced'
        results[cat].append(n)

    # --- filters -------------------------------------------------------------------
    used_classes = set()
    for n in prod_funcs:
        if n in live:
            cls, _ = base_name(dem.get(n, n))
            used_classes.add(cls)
        # a live vtable also makes the class used
    vt = demangle([n for n in live if n.startswith('_ZTV')])
    for v in vt.values():
        used_classes.add(v.replace('vtable for ', ''))

    src_files = subprocess.run(['git', '-C', SRC, 'ls-files', '*.cpp', '*.h', '*.hpp', '*.cc'],
                               capture_output=True, text=True).stdout.split()
    prod_src = [f for f in src_files if not f.startswith(('tests/', 'bench/'))]

    texts = {}
    for f in prod_src:
        try:
            texts[f] = open(os.path.join(SRC, f), errors='replace').read()
        except OSError:
            pass
    headers = {f: t.split('\n') for f, t in texts.items() if f.endswith(('.h', '.hpp'))}
    word_at = collections.defaultdict(list)     # word -> [(header, line index)]
    for f, lines in headers.items():
        for i, l in enumerate(lines):
            for w in set(re.findall(r'[A-Za-z_~][A-Za-z_0-9]*', l)):
                word_at[w].append((f, i))

    # The plug-in is built with hidden symbols: a function the compiler
    # inlined into every caller keeps its out-of-line copy, which nothing
    # references. Such a function is still named by its callers' sources,
    # beyond its declaration and its definition; a real leftover is not.
    product_words = collections.Counter()
    for t in texts.values():
        product_words.update(re.findall(r'[A-Za-z_][A-Za-z_0-9]*', t))

    def grep_string(name):
        pat = '"%s"' % name
        return [f for f, t in texts.items() if pat in t]

    decl_cache = {}

    def test_window(cls, func):
        """Find the declaration in a product header; 'test' in the comment block above it."""
        key = (cls, func)
        if key in decl_cache:
            return decl_cache[key]
        hit = None
        cls_short = cls.split('::')[-1] if cls else ''
        for fn, ln in word_at.get(func, ()):
            lines = headers[fn]
            if cls_short and not any(re.search(r'\b(class|struct|namespace)\s+(\w+\s+)?%s\b' % re.escape(cls_short), l)
                                     for l in lines):
                continue
            for j in range(ln - 1, max(-1, ln - 40), -1):
                t = lines[j].strip()
                if re.match(r'^(public|private|protected)\s*(slots\s*)?:', t) or \
                        t.startswith(('class ', 'struct ', 'namespace')):
                    break
                if (t.startswith(('//', '/*', '*'))) and re.search(r'\btest', t, re.I):
                    hit = '%s:%d' % (fn, ln + 1)
                    break
            if hit:
                break
        decl_cache[key] = hit
        return hit

    out = collections.defaultdict(list)
    for cat in ('unreferenced', 'test-only', 'dead-chain'):
        for n in sorted(results[cat], key=lambda x: dem.get(x, x)):
            d = dem.get(n, n)
            cls, func = base_name(d)
            where = ','.join(sorted(os.path.relpath(srcmap.get(os.path.normpath(o), o), SRC)
                                    for o in defined_funcs[n] if prod[o]))
            why = None
            if re.match(r'^(void |bool |int |unsigned |long |char |[\w:<>, ]+ )?(std::|__gnu_cxx::|QtPrivate::|QArrayDataPointer|QPointer<|QList<|QHash<|QMap<|QtMetaContainerPrivate::)', d) \
                    or (d.startswith('non-virtual thunk to ') is False and re.match(r'^[\w:]+<.*>::', d) and not d.startswith(('T', 'simfw', 'simvm', 'jdbg'))):
                why = 'library template instantiation'
            elif func in SKIP_NAMES:
                why = 'skip-list'
            elif d.split('(')[0] in ACCEPTED:
                why = 'accepted'
            elif n == 'main' or func == 'main':
                why = 'main'
            elif func in MOC_NAMES or 'mocs_compilation' in where or '/moc_' in where:
                why = 'moc'
            elif '/.rcc/' in where or 'qrc_' in where or 'qInitResources' in func or \
                    'qCleanupResources' in func:
                why = 'rcc'
            elif cls and (func == cls.split('::')[-1] or func == '~' + cls.split('::')[-1]):
                if cls in used_classes:
                    why = 'ctor/dtor of used class'
            elif not n.startswith('_Z') and (where.startswith(('simulator_plugin/', 'shell_extension/'))):
                why = 'plug-in entry point'
            if why is None and not n.startswith('_Z'):
                if grep_string(n):
                    why = 'looked up by name'
            if why is None:
                tw = test_window(cls, func)
                if tw:
                    line = '%s  [%s; decl %s] (%s)' % (d, where, tw, cat)
                    if line not in out['test window']:
                        out['test window'].append(line)
                    continue
                if cat == 'unreferenced' and where.startswith('simulator_plugin/') and product_words[func] > 2:
                    why = 'inlined into its callers (plug-in, hidden symbols)'
            if why:
                line = '%s  [%s] (%s)' % (d, where, cat)
                if line not in out['filtered: ' + why]:
                    out['filtered: ' + why].append(line)
                continue
            refs = sorted({dem.get(c, c) if isinstance(c, str) else str(c)
                           for c in redges.get(n, ())})
            refs = [r if not r.startswith('ANON:') else 'data in ' + os.path.basename(r.split(':')[1])
                    for r in refs]
            extra = ''
            if cat == 'dead-chain':
                prefs = sorted({dem.get(c, c) for c in redges.get(n, ()) if is_prod_node(c)})
                prefs = [r if not r.startswith(('ANON:', 'L:')) else r.split(':')[-1] for r in prefs]
                extra = '  <- ' + '; '.join(r[:100] for r in prefs[:4])
            elif cat == 'test-only':
                tobjs = sorted({os.path.relpath(node_obj.get(c, '?'), BUILD).split('/CMakeFiles/')[0]
                                for c in redges.get(n, ()) if not is_prod_node(c)})
                extra = '  <- ' + ', '.join(tobjs[:4])
            line = '%s  [%s]%s' % (d, where, extra)
            if line not in out[cat]:
                out[cat].append(line)

    nprod = sum(1 for p in prod.values() if p)
    print('# objects: %d product, %d test/bench; product global functions: %d; reachable: %d'
          % (nprod, len(prod) - nprod, len(prod_funcs), sum(1 for n in prod_funcs if n in live)))
    defined_names = set()
    all_defined = demangle(defined_funcs.keys())
    for n in defined_funcs:
        cls, func = base_name(all_defined.get(n, n))
        defined_names.add('%s::%s' % (cls, func) if cls else func)
    out['declared, never defined'] = declared_never_defined(defined_names, src_files)
    out['defined, never named again'] = never_named_again(src_files)
    order = ['unreferenced', 'test-only', 'dead-chain', 'declared, never defined', 'defined, never named again',
             'test window']
    for k in order + sorted(k for k in out if k not in order):
        print('\n== %s (%d)' % (k, len(out[k])))
        for line in out[k]:
            print('  ' + line)


if __name__ == '__main__':
    main()
