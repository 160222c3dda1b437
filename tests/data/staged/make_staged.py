#!/usr/bin/env python3
# make_staged.py - writes the staged incident logs (tune/ and held/) and their
# manifest incidents.tsv: known faults among a healthy server's ordinary work,
# each as the server logs it at LogLevel warn and at LogLevel debug.
#
# The ordinary work is cut from the healthy logs in ../healthy/, renumbered and
# retimed so that clients, jobs and PIDs stay consistent; every line a fault
# adds is a row of ../messages.tsv or ../thirdparty.tsv (checked here) with its
# values filled in. Deterministic: the same files on every run, no network.
#
#   python3 tests/data/staged/make_staged.py [--only tune|held]

import datetime
import hashlib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
ERROR_LOG = '/var/log/tarn/error_log'
HISTORY = 200  # the lines a failed job's record keeps (LogDebugHistory)

# --- the message tables ---------------------------------------------------------


def load_table(name, origin_col):
    rows = {}
    with open(os.path.join(DATA, name), encoding='utf-8') as f:
        for line in f:
            cols = line.rstrip('\n').split('\t')
            if line.startswith('#') or len(cols) < 2:
                continue
            for level in cols[0].split('/'):
                rows.setdefault((level, cols[1]), cols[origin_col] if origin_col < len(cols) else '')
    return rows


MESSAGES = load_table('messages.tsv', 3)
THIRDPARTY = load_table('thirdparty.tsv', 2)
CONVERSION = re.compile(r'%([-+ #0]*\d*(?:\.\d+)?)(?:hh|h|ll|l|z)?([diouxXcsfp%])')


def cformat(fmt, args):
    """A printf format of the tables filled in with args."""
    py = CONVERSION.sub(lambda m: '%' + m.group(1) + {'i': 'd', 'u': 'd', 'p': 's'}.get(m.group(2), m.group(2)), fmt)
    return py % tuple(args)


def escape(text):
    """A quote as the 2.4 server writes it in what it relays."""
    return text.replace('"', '\\"').replace("'", "\\'")


def message(level, fmt, *args):
    """A row of the tables, filled in. What a filter or a backend writes
    (and every third-party program) reaches the log relayed, quotes escaped."""
    if (level, fmt) in MESSAGES:
        relayed = MESSAGES[(level, fmt)] in ('backend', 'filter')
    elif (level, fmt) in THIRDPARTY:
        relayed = True
    else:
        raise SystemExit('not a row of the message tables: %s\t%s' % (level, fmt))
    text = cformat(fmt, args)
    if relayed:
        m = re.match(r'(\[Job \d+\] )(.*)$', text)
        text = m.group(1) + escape(m.group(2)) if m else escape(text)
    return text


def printer_check(queue, fmt, *args):
    """A file check the scheduler reports for a printer: the check's own
    message, built first, relayed after the printer's name."""
    if ('E', '%s: ' + fmt) not in MESSAGES:
        raise SystemExit('not a row of the message tables: %s: %s' % ('%s', fmt))
    return '%s: %s' % (queue, escape(cformat(fmt, args)))

# --- the healthy logs -----------------------------------------------------------


MONTHS = {m: i + 1 for i, m in enumerate('Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec'.split())}
LINE_RE = re.compile(r'^([XACEWNIDd]) \[(\d\d)/(\w{3})/(\d{4}):(\d\d):(\d\d):(\d\d) \+0000\] (.*)$')


def epoch(y, mo, d, h, mi, s):
    return int(datetime.datetime(y, mo, d, h, mi, s, tzinfo=datetime.timezone.utc).timestamp())


def stamp(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime('%d/%b/%Y:%H:%M:%S +0000')


def hms(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime('%H:%M:%S')


def ctime(t):
    d = datetime.datetime.fromtimestamp(t, datetime.timezone.utc)
    return d.strftime('%a %b ') + '%2d' % d.day + d.strftime(' %H:%M:%S %Y')


def read_healthy(name):
    out = []
    with open(os.path.join(DATA, 'healthy', name), encoding='utf-8') as f:
        for raw in f:
            m = LINE_RE.match(raw.rstrip('\n'))
            if not m:
                raise SystemExit('unexpected line in %s: %r' % (name, raw))
            lv, d, mon, y, h, mi, s, msg = m.groups()
            out.append((lv, epoch(int(y), MONTHS[mon], int(d), int(h), int(mi), int(s)), msg))
    return out


# Each source with the roles of its queues: the raw one and the one with a driver.
SOURCES = {
    'drivers': (read_healthy('healthy2_drivers_debug.log'), {'lab': 'lab', 'office': 'office'}),
    'older': (read_healthy('healthy_debug.log'), {'Lab_PS': 'lab', 'Office_Raw': 'office'}),
}

# Pieces of ordinary work: source, first and last line (1-based), how the
# first line starts (checked), the queue whose device URI the piece shows.
SEGMENTS = {
    'start':         ('drivers', 1, 50, 'Listening to [v1.::1]:631 (IPv6)', None),
    'add_office':    ('drivers', 51, 165, 'tarndSetBusyState', 'office'),
    'job_office':    ('drivers', 166, 442, 'tarndSetBusyState', 'office'),
    'lpstat_t':      ('drivers', 443, 576, 'tarndSetBusyState', None),
    'web_office':    ('drivers', 577, 782, 'tarndSetBusyState', 'office'),
    'add_lab':       ('drivers', 783, 889, 'tarndSetBusyState', 'lab'),
    'poll_lab':      ('drivers', 1449, 1489, 'tarndSetBusyState', None),
    'poll_jobs':     ('drivers', 2153, 2209, 'tarndSetBusyState', None),
    'cancel_office': ('drivers', 2210, 2427, 'tarndSetBusyState', 'office'),
    'web_lab':       ('drivers', 2545, 2735, 'tarndSetBusyState', 'lab'),
    'shutdown':      ('drivers', 2736, 2746, 'Scheduler shutting down normally.', None),
    'restart':       ('drivers', 2747, 2814, 'Listening to [v1.::1]:631 (IPv6)', None),
    'job_office2':   ('drivers', 2815, 3073, 'tarndSetBusyState', 'office'),
    'poll_office':   ('drivers', 3074, 3146, 'tarndSetBusyState', None),
    'lpstat_long':   ('drivers', 3147, 3311, 'tarndSetBusyState', None),
    'lpstat_d':      ('drivers', 3312, 3387, 'tarndSetBusyState', None),
    'stop_lab':      ('older', 5742, 5810, 'tarndSetBusyState', None),
    'start_lab':     ('older', 5816, 5926, 'tarndSetBusyState', None),
}

# The ordinary work an incident's background draws from; the pieces that
# print on the raw queue only while its printer is the healthy one, and those
# of the web interface only while the scheduler listens on TCP.
WORK = ['job_office', 'lpstat_t', 'web_office', 'poll_lab', 'poll_jobs', 'cancel_office',
        'web_lab', 'job_office2', 'poll_office', 'lpstat_long', 'lpstat_d']
PRINTS_OFFICE = {'job_office', 'job_office2'}
WEB = {'web_office', 'web_lab'}
LARGE = {'job_office', 'job_office2', 'cancel_office', 'web_office', 'web_lab', 'lpstat_long'}  # one a log

# A job's submission up to its programs starting: source, first line, the
# line that starts its backend. The submitting client's lines after it, to
# its close, come too.
PRELUDES = {
    'raw': ('drivers', 166, 323, 'text/plain'),      # text to the raw queue
    'ps': ('drivers', 890, 1031, 'application/postscript'),   # PostScript through pstops
    'text': ('drivers', 1490, 1667, 'text/plain'),   # text through texttopdf, pdftopdf, pdftops
}

HEALTHY_URI = 'socket://127.0.0.1:9100'
DBUS_NOREPLY = ('org.freedesktop.DBus.Error.NoReply',
                'Did not receive a reply. Possible causes include: the remote application did not send a '
                'reply, the message bus security policy blocked the reply, the reply timeout expired, or '
                'the network connection was broken.')
LAB_NAMES = ['lab', 'hall-laser', 'Finance_PS', 'copyroom', 'ps2', 'Library-Laser', 'plans', 'room214']
OFFICE_NAMES = ['office', 'frontdesk', 'Reception_Raw', 'labels', 'raw1', 'Shipping', 'tickets', 'desk']


def once(table, key, make):
    """table[key], made on first use."""
    if key not in table:
        table[key] = make()
    return table[key]


class Line:
    __slots__ = ('level', 't', 'text', 'job', 'dump')

    def __init__(self, level, t, text, job=None, dump=False):
        self.level, self.t, self.text, self.job, self.dump = level, t, text, job, dump


class Rng:
    """A small deterministic generator, the same on every Python."""

    def __init__(self, seed):
        self.state = int(hashlib.sha256(seed.encode()).hexdigest()[:16], 16) or 1

    def between(self, lo, hi):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return lo + (self.state >> 33) % (hi - lo + 1)

    def pick(self, seq):
        return seq[self.between(0, len(seq) - 1)]


class Queue:
    def __init__(self, name):
        self.name, self.uri = name, HEALTHY_URI

    @property
    def backend(self):
        return self.uri.split(':', 1)[0]

    @property
    def host_port(self):
        m = re.match(r'\w+://(?:[^@/]*@)?([^/:?]+)(?::(\d+))?', self.uri)
        default = {'socket': 9100, 'ipp': 631, 'ipps': 631, 'lpd': 515, 'smb': 445}
        return m.group(1), int(m.group(2) or default.get(self.backend, 0))

# --- one incident's log ---------------------------------------------------------


class Log:
    """What one server writes at LogLevel debug over an incident."""

    def __init__(self, number):
        self.number = number
        self.rng = Rng('staged-%d' % number)
        self.lines = []
        self.t = epoch(2026, 12, 9, 7, 0, 0) + self.rng.between(0, 9 * 3600)
        self.client = 0
        self.jobs = []
        self.pid = 1200 + self.rng.between(0, 30000)
        self.heap = {}
        self.lab = Queue(self.rng.pick(LAB_NAMES))
        self.office = Queue(self.rng.pick(OFFICE_NAMES))
        self.listening_tcp = True
        self.done = set()    # the pieces of work this log shows
        self.periodic = []   # what a waiting job writes between other work
        self.notes = []      # what the scenario needed that no table words
        self.requests = 4    # the last request file's number

    def queue(self, role):
        return {'lab': self.lab, 'office': self.office}[role]

    def wait(self, lo, hi=None):
        self.t += lo if hi is None else self.rng.between(lo, hi)

    def new_pid(self):
        self.pid += self.rng.between(1, 4)
        return self.pid

    def new_client(self):
        self.client += 1
        return self.client

    def request_file(self):
        """The spool file the next request's body goes to."""
        self.requests += self.rng.between(1, 9)
        return '/var/spool/tarn/%08x' % self.requests

    def new_job(self):
        self.jobs.append(len(self.jobs) + 1)
        return self.jobs[-1]

    def note(self, text):
        self.notes.append(text)

    # -- writing lines
    def add(self, level, text, job=None, dump=False):
        line = Line(level, self.t, text, job, dump)
        self.lines.append(line)
        return line

    def say(self, level, fmt, *args, job=None, dump=False):
        return self.add(level, message(level, fmt, *args), job, dump)

    def extend(self, lines):
        self.lines.extend(lines)
        self.t = max(self.t, lines[-1].t)

    # -- ordinary work cut from the healthy logs
    def cut(self, name):
        """A piece of ordinary work, renumbered for this log, starting now."""
        src, first, last, head, queue = SEGMENTS[name]
        lines, roles = SOURCES[src]
        if not lines[first - 1][2].startswith(head):
            raise SystemExit('piece %s does not start with %r' % (name, head))
        if name in ('start', 'restart'):
            self.client, self.heap = 0, {}
        return self.renumber(lines[first - 1:last], roles, queue, cache=name == 'restart')

    def segment(self, name):
        self.extend(self.cut(name))
        for write in self.periodic:
            self.wait(3, 90)
            write()

    def work(self, count):
        """count pieces of ordinary work, some minutes apart."""
        for _ in range(count):
            allowed = [w for w in WORK if (self.office.uri == HEALTHY_URI or w not in PRINTS_OFFICE)
                       and (self.listening_tcp or w not in WEB) and w not in self.done
                       and not (w in LARGE and self.done & LARGE)]
            name = self.rng.pick(allowed)
            self.done.add(name)
            self.wait(20, 400)
            self.segment(name)

    def renumber(self, raw, roles, queue, cache=False):
        shift = self.t - raw[0][1]
        created = []
        for _, _, msg in raw:
            m = re.search(r'\[Job (\d+)\] Applying default options', msg)
            if m and m.group(1) not in created:
                created.append(m.group(1))
        jobs = {old: self.new_job() for old in created}
        clients, pids = {}, {}
        names = {old: self.queue(role).name for old, role in roles.items()}
        rename = re.compile(r'\b(%s)\b' % '|'.join(map(re.escape, names)))
        uri = self.queue(queue).uri if queue else None
        out, cache_at = [], None
        for lv, t, msg in raw:
            refs = re.findall(r'\[Job (\d+)\]', msg)
            if any(r not in jobs for r in refs):
                # a job of the source that this log does not have
                if cache and 'Loading from cache' in msg and cache_at is None:
                    cache_at = len(out)
                continue
            job = jobs[refs[0]] if refs else None
            msg = rename.sub(lambda m: names[m.group(1)], msg)
            if uri:
                msg = msg.replace(HEALTHY_URI, uri)
            msg = re.sub(r'\[Job (\d+)\]', lambda m: '[Job %d]' % jobs[m.group(1)], msg)
            msg = re.sub(r'/var/spool/tarn/d(\d{5})-', lambda m: '/var/spool/tarn/d%05d-' % jobs[str(int(m.group(1)))], msg)
            msg = re.sub(r'argv\[1\]="(\d+)"', lambda m: 'argv[1]="%d"' % jobs[m.group(1)], msg)
            msg = re.sub(r'\[Client (\d+)\]', lambda m: '[Client %d]' % once(clients, m.group(1), self.new_client), msg)
            msg = re.sub(r'(PID |pid=)(\d+)', lambda m: m.group(1) + (m.group(2) if m.group(2) == '0' else str(once(pids, m.group(2), self.new_pid))), msg)
            msg = re.sub(r'\b17968\d{5}\b', lambda m: str(int(m.group(0)) + shift), msg)
            msg = re.sub(r'\w{3} (\w{3}) +(\d+) (\d\d):(\d\d):(\d\d) (\d{4})',
                         lambda m: ctime(epoch(int(m.group(6)), MONTHS[m.group(1)], int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))) + shift), msg)
            msg = re.sub(r'urn:uuid:[0-9a-f-]{36}', lambda m: self.uuid(job), msg)
            msg = re.sub(r'0x(5[56][0-9a-f]{4})([0-9a-f]{6})', lambda m: '0x%s%s' % (
                once(self.heap, m.group(1), lambda: '55%04x' % self.rng.between(0x4000, 0xffff)), m.group(2)), msg)
            if msg.startswith('Report: jobs='):
                msg = 'Report: jobs=%d' % len(self.jobs)
            out.append(Line(lv, t + shift, msg, job))
        if cache_at is not None:
            t0 = out[cache_at].t
            out[cache_at:cache_at] = [Line('D', t0, message('D', fmt, j), j) for j in self.jobs
                                      for fmt in ('[Job %d] Loading from cache...', '[Job %d] Loading attributes...',
                                                  '[Job %d] Unloading...')]
        return out

    def uuid(self, job):
        h = hashlib.sha256(('%d-%s' % (self.number, job)).encode()).hexdigest()
        return 'urn:uuid:%s-%s-3%s-%s-%s' % (h[:8], h[8:12], h[13:16], h[16:20], h[20:32])

    # -- the fault's job and clients
    def job(self, role, kind='ps', chain=None, started=None, backend=True, doc=None,
            cut_at=None, job_until=None):
        """A job submitted to a queue as the healthy server took one, up to
        its programs starting; the Job writes the rest."""
        src, first, marker, doctype = PRELUDES[kind]
        lines, roles = SOURCES[src]
        raw = lines[first - 1:marker]
        client = next(m.group(1) for m in (re.search(r'\[Client (\d+)\]', r[2]) for r in raw) if m)
        for lv, t, msg in lines[marker:marker + 80]:
            if '[Client %s]' % client in msg:
                raw.append((lv, t, msg))
                if msg.endswith('Closing connection.'):
                    break
        self.wait(20, 300)
        out = self.renumber(raw, roles, role)
        j = Job(self, next(l.job for l in out if l.job), self.queue(role))
        out = j.shape(out, chain, started, backend, doc and (doctype, doc))
        if cut_at:
            out = out[:next(i for i, l in enumerate(out) if re.search(cut_at, l.text))]
        if job_until:
            at = next(i for i, l in enumerate(out) if l.job == j.n and re.search(job_until, l.text))
            out = out[:at] + [l for l in out[at:] if l.job != j.n]
        self.extend(out)
        return j

    def connection(self, tcp=False):
        c = self.new_client()
        self.add('D', 'tarndSetBusyState: newbusy="Active clients", busy="Not busy"')
        if tcp:
            self.say('D', '[Client %d] Server address is "%s".', c, '127.0.0.1')
            self.say('D', '[Client %d] Accepted from %s:%d (IPv%d)', c, 'localhost', self.rng.between(33000, 60999), 4)
        else:
            self.say('D', '[Client %d] Server address is "%s".', c, '/run/tarn/tarn.sock')
            self.say('D', '[Client %d] Accepted from %s (Domain)', c, 'localhost')
        self.say('D', '[Client %d] Waiting for request.', c)
        return c

    def close(self, c):
        self.say('D', '[Client %d] HTTP_STATE_WAITING Closing for error %d (%s)', c, 32, 'Broken pipe')
        self.say('D', '[Client %d] Closing connection.', c)
        self.add('D', 'tarndSetBusyState: newbusy="Not busy", busy="Active clients"')

    def request(self, ops, resource='/'):
        """One client sending IPP operations, each (operation, uri, status,
        the status message's format, its values), answered as the healthy
        server answers."""
        c = self.connection()
        for i, (op, uri, status, detail, args) in enumerate(ops, 1):
            self.say('D', '[Client %d] %s %s HTTP/%d.%d', c, 'POST', resource, 1, 1)
            self.say('D', '[Client %d] Read: status=%d, state=%d', c, 200, 6)
            self.say('D', '[Client %d] No authentication data provided.', c)
            self.say('D', '[Client %d] %d.%d %s %d', c, 2, 0, op, i)
            self.add('D', '%s %s' % (op, uri))
            if detail:
                self.say('D', '%s ' + status + ': ' + detail, op, *args)
            # the server logs a refused request at E, except a "not found"
            level = 'D' if status in ('successful-ok', 'client-error-not-found') else 'E'
            self.say(level, '[Client %d] Returning IPP %s for %s (%s) from %s.', c, status, op, uri, 'localhost')
            self.say('D', '[Client %d] Content-Length: %lld', c, self.rng.between(72, 1400))
            self.say('D', '[Client %d] tarndSendHeader: code=%d, type="%s", auth_type=%d', c, 200, 'application/ipp', 0)
            self.say('D', '[Client %d] Flushing write buffer.', c)
            self.say('D', '[Client %d] New state is %s', c, 'HTTP_STATE_WAITING')
            self.say('D', '[Client %d] Waiting for request.', c)
        self.close(c)
        return c

    def start_with(self, edit):
        """A start of the scheduler with both queues there from before,
        edited by the scenario (a list of lines -> a list of lines)."""
        for _ in range(self.rng.between(2, 12)):
            self.new_job()
        self.extend(edit(self.cut('restart')))

    # -- the two logs
    def debug_log(self):
        return ''.join('%s [%s] %s\n' % (l.level, stamp(l.t), l.text) for l in self.lines)

    def warn_log(self):
        out = []
        for i, l in enumerate(self.lines):
            if l.level not in 'XACEW':
                continue
            out.append('%s [%s] %s\n' % (l.level, stamp(l.t), l.text))
            if l.dump:
                kept = [h for h in self.lines[:i] if h.job == l.job and h.level == 'D'][-HISTORY:]
                out.append('D [%s] [Job %d] The following messages were recorded from %s to %s\n'
                           % (stamp(l.t), l.job, hms(kept[0].t), hms(kept[-1].t)))
                out.extend('D [%s] %s\n' % (stamp(l.t), h.text) for h in kept)
                out.append('D [%s] [Job %d] End of messages\n' % (stamp(l.t), l.job))
        return ''.join(out)

    def check(self):
        """What a server's own log would never show."""
        last, accepted, opened = 0, set(), set()
        for l in self.lines:
            where = 'incident %d: %r' % (self.number, l.text)
            if l.t < last:
                raise SystemExit('time goes back at ' + where)
            last = l.t
            if re.match(r'Listening to \S+ \(IPv6\)', l.text):
                if opened:
                    raise SystemExit('clients still open at a start, ' + where)
                accepted = set()
            m = re.match(r'\[Client (\d+)\] (Accepted|Closing connection)', l.text)
            if m and m.group(2) == 'Accepted':
                if m.group(1) in accepted:
                    raise SystemExit('a client accepted twice, ' + where)
                accepted.add(m.group(1))
                opened.add(m.group(1))
            elif m:
                opened.discard(m.group(1))
            for j in re.findall(r'\[Job (\d+)\]', l.text):
                if int(j) not in self.jobs:
                    raise SystemExit('an unknown job, ' + where)
            if not l.text.isprintable():
                raise SystemExit('a control character, ' + where)


class Job:
    """The fault's job: its number, its queue, what its programs write."""

    def __init__(self, log, number, queue):
        self.log, self.n, self.queue = log, number, queue
        self.pids = {}

    def shape(self, lines, chain, started, backend, retype):
        """The healthy submission made this job's: its document type, its
        filters, its device URI and backend."""
        n, q = self.n, self.queue
        if chain is not None:
            chain = [(f, a, b.replace('QUEUE', q.name), c) for f, a, b, c in chain]
        out = []
        for l in lines:
            msg = l.text
            if l.job == n:
                if retype:
                    msg = msg.replace(*retype)
                msg = re.sub(r'DEVICE_URI=[^"]*', 'DEVICE_URI=' + q.uri, msg)
                if chain is not None:
                    if re.match(r'\[Job \d+\] (\d+ filters for job:|Sending job to queue tagged as raw)', msg):
                        out.append(Line('D', l.t, message('D', '[Job %d] %d filters for job:', n, len(chain)), n))
                        out.extend(Line('D', l.t, message('D', '[Job %d] %s (%s/%s to %s/%s, cost %d)', n, f, *a.split('/'), *b.split('/'), c), n)
                                   for f, a, b, c in chain)
                        continue
                    if re.match(r'\[Job \d+\] \S+ \([\w./+-]+ to [\w./+-]+, cost \d+\)$', msg):
                        continue
                    msg = re.sub(r'FINAL_CONTENT_TYPE=[^"]*', 'FINAL_CONTENT_TYPE=' + chain[-1][1], msg)
            m = re.match(r'\[Job \d+\] Started (filter|backend) (\S+) \(PID (\d+)\)', msg)
            if m and m.group(1) == 'filter':
                if chain is None:
                    self.pids[m.group(2).rsplit('/', 1)[1]] = int(m.group(3))
                    out.append(Line(l.level, l.t, msg, l.job))
                continue
            if m:
                if chain is not None:
                    for name in started if started is not None else [f for f, _, _, _ in chain if f != '-']:
                        self.pids[name] = self.log.new_pid()
                        out.append(Line('I', l.t, message('I', '[Job %d] Started filter %s (PID %d)', n, '/usr/lib/tarn/filter/' + name, self.pids[name]), n))
                if backend:
                    # the backend starts after the filters
                    self.pids[q.backend] = int(m.group(3)) if chain is None else self.log.new_pid()
                    out.append(Line('I', l.t, message('I', '[Job %d] Started backend %s (PID %d)', n, '/usr/lib/tarn/backend/' + q.backend, self.pids[q.backend]), n))
                continue
            out.append(Line(l.level, l.t, msg, l.job))
        return out

    def write(self, steps):
        """What the job's programs write: rows of the tables (level, format,
        values) and steps that write themselves."""
        for step in steps:
            step(self) if callable(step) else self.say(*step)

    def pid(self, name):
        if name not in self.pids:
            self.pids[name] = self.log.new_pid()
        return self.pids[name]

    def say(self, level, fmt, *args, dump=False):
        return self.log.say(level, fmt, self.n, *args, job=self.n, dump=dump)

    def state(self, text, level='INFO'):
        self.say('D', '[Job %d] Set job-printer-state-message to "%s", current level=%s', text, level)

    def path(self, program):
        kind = 'backend' if program == self.queue.backend else 'filter'
        return '/usr/lib/tarn/%s/%s' % (kind, program)

    def exited(self, program, status=0, signal=None, errno=None, term=None):
        pid, path = self.pid(program), self.path(program)
        self.log.wait(0, 1)
        if signal is not None:
            self.say('D', '[Job %d] PID %d (%s) crashed on signal %d.', pid, path, signal)
        elif term is not None:
            self.say('D', '[Job %d] PID %d (%s) was terminated normally with signal %d.', pid, path, term)
        elif errno is not None:
            # a program the scheduler could not execute exits 100 + errno
            self.say('D', '[Job %d] PID %d (%s) stopped with status %d (%s)', pid, path, status, errno)
        elif status:
            self.say('D', '[Job %d] PID %d (%s) stopped with status %d.', pid, path, status)
        else:
            self.say('D', '[Job %d] PID %d (%s) exited with no errors.', pid, path)

    def pstops(self, pages=1):
        self.log.wait(0, 1)
        self.say('D', '[Job %d] Page = %.0fx%.0f; %.0f,%.0f to %.0f,%.0f', 612, 792, 12, 12, 600, 780)
        self.say('D', '[Job %d] slow_collate=%d, slow_duplex=%d, slow_order=%d', 0, 0, 0)
        self.say('D', '[Job %d] Before copy_comments - %s', '%!PS-Adobe-3.0')
        for p in range(1, pages + 1):
            self.say('D', '[Job %d] Copying page %d...', p)
            self.say('D', '[Job %d] PAGE: %s', '%d 1' % p)
        self.say('D', '[Job %d] Wrote %d pages...', pages)
        self.exited('pstops')

    def connect(self):
        host, port = self.queue.host_port
        self.log.wait(0, 1)
        self.say('D', '[Job %d] STATE: %s', '+connecting-to-device')
        self.say('D', '[Job %d] Looking up "%s"...', host)
        self.say('D', '[Job %d] STATE: %s', '-connecting-to-device')
        self.say('D', '[Job %d] Connecting to %s:%d', host, port)
        self.say('D', '[Job %d] Connecting to printer.')
        self.state('Connecting to printer.')

    def ipp(self):
        self.connect()
        self.say('D', '[Job %d] Connected to printer.')

    def send(self, size=13000, finish=True):
        self.say('D', '[Job %d] Connected to printer.')
        self.state('Connected to printer.')
        self.say('D', '[Job %d] Connected to %s:%d...', *self.queue.host_port)
        for left in range(size, 0, -8192):
            self.say('D', '[Job %d] Read %d bytes of print data...', min(8192, left))
            self.say('D', '[Job %d] Wrote %d bytes of print data...', min(8192, left))
        if finish:
            self.say('D', '[Job %d] Print file sent.')
            self.state('Print file sent.')
            self.say('D', '[Job %d] STATE: %s', '+tarn-waiting-for-job-completed')
            self.say('D', '[Job %d] Waiting for printer to finish.')
            self.state('Waiting for printer to finish.')

    def usb_send(self, size=26112):
        self.say('D', '[Job %d] STATE: %s', '+connecting-to-device')
        self.say('D', '[Job %d] STATE: %s', '-connecting-to-device')
        self.say('D', '[Job %d] Sending data to printer.')
        self.say('D', '[Job %d] Wrote %d bytes of print data...', size)

    def complete(self):
        self.log.wait(1, 4)
        self.exited(self.queue.backend)
        self.say('D', '[Job %d] %s=%ld', 'time-at-completed', self.log.t)
        self.say('I', '[Job %d] Job completed.')

    def filter_errors(self):
        """The scheduler stops the job; at warn its recorded lines follow."""
        self.say('E', '[Job %d] Job stopped due to filter errors; please consult the %s file for details.',
                 ERROR_LOG, dump=True)

    def backend_failed(self, status, text, stop=True):
        """The backend's exit under the default error policy (stop-printer)."""
        self.say('W', '[Job %d] Backend returned status %d (%s)', status, text)
        if stop:
            self.say('I', '[Job %d] Printer stopped due to backend errors; please consult the %s file for details.', ERROR_LOG)

# --- the incidents --------------------------------------------------------------


INCIDENTS = []


def incident(number, name, remedy, shows_warn, shows_debug, cause):
    def register(fn):
        INCIDENTS.append((number, name, remedy, shows_warn, shows_debug, cause, fn))
        return fn
    return register


def fresh(log, work=0):
    """A first start, both queues added with lpadmin, some work."""
    log.segment('start')
    log.wait(5, 60)
    log.segment('add_office')
    log.wait(5, 120)
    log.segment('add_lab')
    log.work(work)


def restarted(log, work=1, edit=lambda lines: lines):
    """A start with both queues there from before, some work."""
    log.start_with(edit)
    log.work(work)


def insert_before(pattern, make):
    """An edit of a piece: lines from make(the line found) before the first
    line that matches."""
    def edit(lines):
        at = next(i for i, l in enumerate(lines) if re.match(pattern, l.text))
        lines[at:at] = [Line(lv, lines[at].t, text) for lv, text in make(lines[at])]
        return lines
    return edit


def at_driver_queue(log, level, text):
    """A start at which the scheduler reports text as it loads the queue
    with a driver."""
    return insert_before(r'Queue %s uses a printer driver' % re.escape(log.lab.name), lambda l: [(level, text)])


def exits(program, status=0, **how):
    """What a job's program writes last: a step for Job.write."""
    return lambda j: j.exited(program, status, **how)


def state(text, level='INFO'):
    return lambda j: j.state(text, level)


VENDOR_PS = [('pstops', 'application/postscript', 'application/vnd.tarn-postscript', 66),
             ('pstoacme', 'application/vnd.tarn-postscript', 'printer/QUEUE', 0)]
VENDOR_RASTER = [('pdftopdf', 'application/pdf', 'application/vnd.tarn-pdf', 66),
                 ('gstoraster', 'application/vnd.tarn-pdf', 'application/vnd.tarn-raster', 99),
                 ('rastertoacme', 'application/vnd.tarn-raster', 'printer/QUEUE', 0)]
PDF_TO_PS = [('pdftopdf', 'application/pdf', 'application/vnd.tarn-pdf', 66),
             ('pdftops', 'application/vnd.tarn-pdf', 'application/vnd.tarn-postscript', 100),
             ('-', 'application/vnd.tarn-postscript', 'printer/QUEUE', 0)]
TEXT_TO_PCL = [('texttopdf', 'text/plain', 'application/pdf', 32),
               ('pdftopdf', 'application/pdf', 'application/vnd.tarn-pdf', 66),
               ('gstoraster', 'application/vnd.tarn-pdf', 'application/vnd.tarn-raster', 99),
               ('rastertopclx', 'application/vnd.tarn-raster', 'printer/QUEUE', 0)]
FOOMATIC = [('pstops', 'application/postscript', 'application/vnd.tarn-postscript', 66),
            ('foomatic-rip', 'application/vnd.tarn-postscript', 'printer/QUEUE', 0)]
EXEC_ERRORS = {113: 'Permission denied', 102: 'No such file or directory'}  # 100 + errno of execv
REFUSED = '[Job %d] The printer may not exist or is unavailable at this time.'
MISSING_QUEUE = ('client-error-not-found', 'The printer or class does not exist.', ())


def filter_fault(log, start, steps, chain=None, kind='ps', doc=None):
    """A job on the queue with a driver whose filters write steps and
    fail: the backend gets nothing to send, and the scheduler stops the job
    with filter errors."""
    start(log)
    j = log.job('lab', kind, chain=chain, doc=doc)
    j.write(steps)
    j.connect()
    j.exited(j.queue.backend)
    j.filter_errors()
    log.work(1)
    return j


def backend_fault(log, role, uri, start, steps, status, meaning, stop=True):
    """A job whose backend (for uri) writes steps and exits with status;
    the scheduler applies the default error policy, or holds the job for
    authentication."""
    log.queue(role).uri = uri
    start(log)
    j = log.job(role, 'ps' if role == 'lab' else 'raw')
    if role == 'lab':
        j.pstops()
    j.write(steps)
    j.exited(j.queue.backend, status, errno=EXEC_ERRORS.get(status))
    j.backend_failed(status, meaning, stop)
    if status == 2:
        j.say('I', '[Job %d] Job held for authentication.')
    log.work(1)
    return j


def retrying(job, error, warning):
    """A socket backend that cannot connect, tries again and says so."""
    def attempt(first=False):
        if not first:
            job.say('D', '[Job %d] Connecting to %s:%d', *job.queue.host_port)
        job.say('D', '[Job %d] Connection error: %s', error)
        job.say('W', warning)
        job.state(warning.replace('[Job %d] ', ''), 'WARN')
    job.connect()
    attempt(True)
    return attempt


def unreachable(log, role, uri, start, error, warning, retries):
    """A network printer the socket backend cannot reach: it tries again
    after each delay, and after each later piece of work."""
    log.queue(role).uri = uri
    start(log)
    j = log.job(role, 'ps' if role == 'lab' else 'raw')
    if role == 'lab':
        j.pstops()
    attempt = retrying(j, error, warning)
    for delay in retries:
        log.wait(delay)
        attempt()
    log.periodic.append(attempt)
    log.work(2)


def refused_requests(log, ops, times, resource='/'):
    for i in range(times):
        log.wait(60, 900)
        log.request(ops, resource)
        log.work(i % 2)


def waiting_jobs(log):
    """Jobs sent to a stopped queue: queued, never started."""
    for i in range(2):
        log.job('lab', job_until='time-at-processing')
        log.work(i)


def printed(log, role='lab'):
    """A job that prints."""
    j = log.job(role, 'ps' if role == 'lab' else 'raw')
    if role == 'lab':
        j.pstops()
    j.connect()
    j.send()
    j.complete()
    return j


def start_edit(fn):
    """A start edited line by line: fn(line) gives the lines in its place."""
    return lambda lines: [out for l in lines for out in fn(l)]


@incident(1, 'socket-refused', 'network-printer-unreachable', 'yes', 'yes',
          'The network printer refuses connections on port 9100 (its raw printing service is off); the socket backend retries and the job waits.')
def _(log):
    unreachable(log, 'lab', 'socket://192.168.1.40:9100', fresh, 'Connection refused', REFUSED, (5, 10, 30))
    log.note('the socket backend\'s notice that it will try again in N seconds')


@incident(2, 'printer-not-answering', 'network-printer-unreachable', 'yes', 'yes',
          'The network printer of the raw queue is switched off: connections to it time out, the backend says it did not respond and keeps trying.')
def _(log):
    unreachable(log, 'office', 'socket://10.20.0.31:9100', restarted, 'Connection timed out',
                '[Job %d] The printer did not respond.', (75,))


@incident(3, 'filter-not-executable', 'filter-permissions', 'yes', 'yes',
          'The vendor filter pstoacme lost its execute bit (mode 0644): the scheduler cannot run it and the job stops with filter errors.')
def _(log):
    filter_fault(log, restarted, [('D', '[Job %d] execv failed: %s', 'Permission denied'), Job.pstops,
                                  exits('pstoacme', 113, errno='Permission denied')], VENDOR_PS)
    log.segment('shutdown')


@incident(4, 'filter-world-writable', 'filter-permissions', 'yes', 'yes',
          'The vendor filter pstoacme is writable by everyone (mode 0777): the scheduler refuses to run it and the job stops.')
def _(log):
    fresh(log)
    j = log.job('lab', chain=VENDOR_PS, started=['pstops'], backend=False)
    log.add('E', printer_check(log.lab.name, 'File "%s" has insecure permissions (0%o/uid=%d/gid=%d).',
                               '/usr/lib/tarn/filter/pstoacme', 0o100777, 0, 0))
    j.say('E', '[Job %d] Unable to start filter "%s" - %s.', 'pstoacme', 'Operation not permitted')
    j.say('E', '[Job %d] Stopping job because the scheduler could not execute a filter.', dump=True)
    j.exited('pstops', term=9)
    log.work(2)


@incident(5, 'filter-missing', 'filter-missing', 'yes', 'yes',
          'The driver package was removed but the queue still names its filter rastertoacme: the scheduler finds the file missing and the queue takes no PDF.')
def _(log):
    restarted(log, edit=at_driver_queue(log, 'E', printer_check(
        log.lab.name, 'File "%s" not available: %s', '/usr/lib/tarn/filter/rastertoacme', 'No such file or directory')))
    uri = 'ipp://localhost/printers/%s' % log.lab.name
    refused_requests(log, [('Get-Printer-Attributes', uri, 'successful-ok', '', ()),
                           ('Print-Job', uri, 'client-error-document-format-not-supported',
                            'Unsupported document-format "%s/%s".', ('application', 'pdf'))], 2)


@incident(6, 'ghostscript-missing', 'filter-missing', 'yes', 'yes',
          'Ghostscript is not installed, so gstoraster cannot start it and every job on the PCL queue stops with filter errors.')
def _(log):
    filter_fault(log, restarted, [exits('texttopdf'), ('D', '[Job %d] PAGE: %s', '1 1'), exits('pdftopdf'),
                                  ('E', '[Job %d] cfFilterGhostscript: Unable to launch Ghostscript: %s: %s', 'gs',
                                   'No such file or directory'),
                                  exits('gstoraster', 1), exits('rastertopclx')], TEXT_TO_PCL, 'text')


@incident(7, 'filter-crash', 'driver-crashed', 'yes', 'yes',
          'The vendor raster driver rastertoacme crashes with a segmentation fault on every job.')
def _(log):
    filter_fault(log, fresh, [('D', '[Job %d] PAGE: %s', '1 1'), exits('pdftopdf'),
                              exits('rastertoacme', signal=11), exits('gstoraster', 1)],
                 VENDOR_RASTER, 'text', 'application/pdf')


@incident(8, 'universal-filter-crash', 'driver-crashed', 'yes', 'yes',
          'The vendor driver that the universal filter runs crashes with a segmentation fault, so jobs stop with filter errors.')
def _(log):
    filter_fault(log, fresh, [lambda j: j.say('E', '[Job %d] cfFilterChain: %s (PID %d) crashed on signal %d',
                                              'rastertoacme', log.new_pid(), 11),
                              exits('universal', 1)],
                 [('universal', 'application/pdf', 'printer/QUEUE', 0)], 'text', 'application/pdf')


@incident(9, 'damaged-pdf', 'document-conversion-failed', 'yes', 'yes',
          'A client sends a damaged PDF file: pdftopdf cannot read it and the job stops; other jobs print.')
def _(log):
    filter_fault(log, restarted, [('E', '[Job %d] Object %zu is not a valid stream object. It is missing its '
                                   'dictionary or the required /Length key.', 14),
                                  exits('pdftopdf', 1), exits('pdftops')], PDF_TO_PS, 'text', 'application/pdf')


@incident(10, 'foomatic-no-temp-dir', 'spool-cache-unwritable', 'yes', 'yes',
          'The spool\'s temporary directory /var/spool/tarn/tmp lost its permissions: foomatic-rip finds no writable temporary directory and jobs stop.')
def _(log):
    filter_fault(log, fresh, [Job.pstops, ('E', '[Job %d] Cannot find a writable temp dir.'),
                              exits('foomatic-rip', 2)], FOOMATIC)


@incident(11, 'backend-not-executable', 'backend-not-executable', 'no', 'yes',
          'The lpd backend lost its execute bit when a package script changed its mode: it cannot be run, and the error policy stops the queue.')
def _(log):
    backend_fault(log, 'lab', 'lpd://10.0.8.20/PASSTHRU', fresh,
                  [('D', '[Job %d] execv failed: %s', 'Permission denied')], 113, 'unknown')


@incident(12, 'backend-missing', 'backend-not-executable', 'no', 'yes',
          'The vendor network backend acmenet was removed with its package while a queue still uses it: it cannot be run and the queue stops.')
def _(log):
    backend_fault(log, 'lab', 'acmenet://10.0.8.21/', restarted,
                  [('D', '[Job %d] execv failed: %s', 'No such file or directory')], 102, 'unknown')


@incident(13, 'queue-stopped-by-admin', 'queue-stopped', 'no', 'yes',
          'An administrator stopped the queue (tarndisable) and nobody started it again: the jobs sent to it since wait.')
def _(log):
    restarted(log)
    log.wait(30, 300)
    log.segment('stop_lab')
    log.work(1)
    waiting_jobs(log)


@incident(14, 'queue-stopped-by-error-policy', 'queue-stopped', 'no', 'yes',
          'A job failed once while the printer restarted, and the stop-printer error policy disabled the queue; the printer is fine, but the queue stays stopped and jobs wait.')
def _(log):
    backend_fault(log, 'lab', 'socket://10.0.2.30:9100', restarted,
                  [Job.connect, lambda j: j.send(size=20000, finish=False),
                   ('D', '[Job %d] Unable to send print file to printer: %s', 'Connection reset by peer')], 1, 'failed')
    waiting_jobs(log)


@incident(15, 'queue-stopped-and-started', '-', 'yes', 'yes',
          'An administrator stopped the queue and started it again a few minutes later; jobs printed since. Nothing to fix.')
def _(log):
    restarted(log)
    log.wait(30, 300)
    log.segment('stop_lab')
    log.work(1)
    log.wait(60, 300)
    log.segment('start_lab')
    printed(log)
    log.work(1)


# At LogLevel warn the printed job writes nothing: that log shows the printer gone, not back.
@incident(16, 'printer-recovered', '-', 'no', 'yes',
          'The network printer was off for a minute: the backend could not connect twice, then printed the job, and later jobs print. Nothing to fix now.')
def _(log):
    log.lab.uri = 'socket://192.168.1.41:9100'
    fresh(log)
    j = log.job('lab')
    j.pstops()
    attempt = retrying(j, 'Connection refused', REFUSED)
    log.wait(5)
    attempt()
    log.wait(10)
    j.say('D', '[Job %d] Connecting to %s:%d', *j.queue.host_port)
    j.send()
    j.complete()
    log.work(1)
    printed(log)
    log.work(1)


def tcp_clients(log, times, steps):
    """Clients of the web interface over TCP that steps(client) turns away."""
    for _ in range(times):
        log.wait(5, 400)
        c = log.connection(tcp=True)
        steps(c)
        log.say('D', '[Client %d] Closing connection.', c)
        log.add('D', 'tarndSetBusyState: newbusy="Not busy", busy="Active clients"')


@incident(17, 'damaged-certificate', 'tls-encryption', 'yes', 'yes',
          'The server\'s own certificate in /etc/tarn/ssl is damaged: every encrypted connection (the web interface over https) fails.')
def _(log):
    restarted(log)
    tcp_clients(log, 3, lambda c: log.say('E', '[Client %d] Unable to encrypt connection: %s', c, 'Base64 decoding error.'))
    log.work(1)


@incident(18, 'printer-certificate-changed', 'printer-credentials', 'yes', 'yes',
          'The IPP printer presents a different TLS certificate from the one the backend stored (it was reset): the backend refuses it and stops the queue.')
def _(log):
    backend_fault(log, 'lab', 'ipps://10.0.3.7/ipp/print', fresh, [
        Job.connect, ('D', '[Job %d] Connection is encrypted.'),
        ('D', '[Job %d] Printer credentials: %s', 'PRN-3F27A1 (issued by PRN-3F27A1) / Mon Dec  6 09:12:44 2027 / 7C:1E:55:A0:D3:9B'),
        ('D', '[Job %d] Stored credentials: %s', 'PRN-3F27A1 (issued by PRN-3F27A1) / Sat Mar  2 11:40:03 2027 / 0B:91:6E:2C:44:F8'),
        ('A', '[Job %d] Credentials have changed.')], 4, 'stop printer')


@incident(19, 'spool-full', 'disk-full', 'yes', 'yes',
          'The file system holding /var/spool/tarn is full: a job\'s document cannot be stored and the job cache cannot be saved.')
def _(log):
    fresh(log)
    j = log.job('office', 'raw', cut_at=r'2\.0 Send-Document')
    c = log.client
    log.say('E', '[Client %d] Unable to write %d bytes to "%s": %s', c, 16384, log.request_file(), 'No space left on device')
    log.say('D', '[Client %d] Closing connection.', c)
    j.say('E', '[Job %d] Unable to write job control file.')
    log.wait(1, 3)
    log.say('E', 'Unable to create "%s": %s', '/var/cache/tarn/job.cache.N', 'No space left on device')
    log.work(1)


@incident(20, 'spool-unwritable', 'spool-cache-unwritable', 'yes', 'yes',
          'After a restore, /var/spool/tarn belongs to the wrong user: the scheduler cannot create the file that receives a print request.')
def _(log):
    restarted(log)
    for _ in range(3):
        log.wait(30, 600)
        c = log.connection()
        log.say('D', '[Client %d] %s %s HTTP/%d.%d', c, 'POST', '/printers/' + log.lab.name, 1, 1)
        log.say('E', '[Client %d] Unable to create request file "%s": %s', c, log.request_file(), 'Permission denied')
        log.say('D', '[Client %d] Closing connection.', c)
        log.add('D', 'tarndSetBusyState: newbusy="Not busy", busy="Active clients"')
        log.work(1)


@incident(21, 'usb-unplugged', 'usb-printer-disconnected', 'no', 'yes',
          'The USB printer is unplugged: the usb backend waits for it to come back and the job does not print.')
def _(log):
    log.lab.uri = 'usb://Acme/LaserPro%20500?serial=A1B2C3D4E5'
    restarted(log)
    j = log.job('lab')
    j.write([Job.pstops, ('D', '[Job %d] STATE: %s', '+offline-report'),
             ('D', '[Job %d] Waiting for printer to become available.'), state('Waiting for printer to become available.')])
    log.work(2)


@incident(22, 'usb-unplugged-mid-job', 'usb-printer-disconnected', 'yes', 'yes',
          'The USB printer is unplugged in the middle of a job: the usb backend fails with a USB error and the queue stops.')
def _(log):
    backend_fault(log, 'lab', 'usb://Acme/LaserPro%20700?serial=Z9Y8X7W6', restarted, [
        lambda j: j.usb_send(16384), ('D', '[Job %d] Got USB transaction timeout during write.'),
        ('E', '[Job %d] There was an unrecoverable USB error.')], 1, 'failed')


@incident(23, 'wrong-uri-resource', 'remote-printer-rejects-job', 'yes', 'yes',
          'The queue\'s device URI names a resource the IPP printer does not have (/printers/laser instead of /ipp/print): the printer answers not-found and the queue stops.')
def _(log):
    backend_fault(log, 'lab', 'ipp://10.0.5.12/printers/laser', restarted, [
        Job.ipp, ('D', '[Job %d] Get-Printer-Attributes: %s (%s)', 'client-error-not-found', 'Not Found'),
        ('E', '[Job %d] The printer configuration is incorrect or the printer no longer exists.'),
        state('The printer configuration is incorrect or the printer no longer exists.', 'ERROR')], 4, 'stop printer')


@incident(24, 'device-permission', 'device-permission', 'yes', 'yes',
          'The parallel port device /dev/lp0 belongs to a group the backend is not in: the parallel backend cannot open it and the queue stops.')
def _(log):
    backend_fault(log, 'lab', 'parallel:/dev/lp0', fresh, [
        ('D', '[Job %d] Printer using device file "%s"...', '/dev/lp0'),
        ('E', '[Job %d] Unable to open device file: %s', 'Permission denied')], 1, 'failed')


@incident(25, 'ppd-damaged', 'ppd-problem', 'yes', 'yes',
          'The queue\'s PPD file was damaged by a hand edit: the scheduler cannot load it and the filter cannot open it, so jobs stop.')
def _(log):
    edit = at_driver_queue(log, 'E', message('E', '[Printer %s] PPD file "%s" cannot be loaded: %s on line %d.',
                                             log.lab.name, '/etc/tarn/ppd/%s.ppd' % log.lab.name, 'Missing value string', 412))
    filter_fault(log, lambda log: restarted(log, edit=edit),
                 [('E', '[Job %d] The PPD file could not be opened.'), exits('pstops', 1)])


@incident(26, 'ppd-missing', 'ppd-problem', 'yes', 'yes',
          'The queue\'s PPD file was deleted: the scheduler cannot read it and the filter cannot open it, so jobs stop.')
def _(log):
    edit = at_driver_queue(log, 'E', message('E', '[Printer %s] Unable to read PPD file "%s": %s', log.lab.name,
                                             '/etc/tarn/ppd/%s.ppd' % log.lab.name, 'No such file or directory'))
    filter_fault(log, lambda log: restarted(log, edit=edit),
                 [('E', '[Job %d] Unable to open PPD file!'), exits('pstops', 1)])


@incident(27, 'format-refused', 'document-format-unsupported', 'yes', 'yes',
          'Clients send XPS documents to a PostScript queue: the server has no conversion for that type and refuses each job.')
def _(log):
    fresh(log)
    uri = 'ipp://localhost:631/printers/%s' % log.lab.name
    refused_requests(log, [('Get-Printer-Attributes', uri, 'successful-ok', '', ()),
                           ('Print-Job', uri, 'client-error-document-format-not-supported',
                            'Unsupported document-format "%s/%s".', ('application', 'vnd.ms-xpsdocument'))], 3)


@incident(28, 'format-no-conversion', 'document-format-unsupported', 'yes', 'yes',
          'A client sends a Photo CD image the queue\'s driver has no conversion for: the job cannot be converted and is aborted.')
def _(log):
    restarted(log)
    j = log.job('lab', 'text', doc='image/x-photocd', job_until='filters for job')
    j.say('E', '[Job %d] Unable to convert file %d to printable format.', 0)
    j.say('E', '[Job %d] Aborting job because it cannot be printed.', dump=True)
    log.work(2)


@incident(29, 'backend-hangs', 'backend-hangs', 'yes', 'yes',
          'The USB label printer takes no data: its backend blocks, and the job hangs until the scheduler stops it as unresponsive.')
def _(log):
    log.office.uri = 'usb://Acme/Label%20200?serial=LB0042'
    restarted(log)
    j = log.job('office', 'raw')
    j.usb_send(4096)
    log.work(2)
    log.wait(300, 600)
    j.say('E', '[Job %d] Stopping unresponsive job.', dump=True)
    j.exited('usb', term=15)
    log.work(1)


@incident(30, 'job-stuck-canceled', 'backend-hangs', 'no', 'yes',
          'The receipt printer\'s USB backend stops sending after the first block: the job hangs for hours until the scheduler cancels it as stuck.')
def _(log):
    log.office.uri = 'usb://Acme/Receipt%2080?serial=RC8001'
    restarted(log)
    j = log.job('office', 'raw')
    j.usb_send(512)
    for _ in range(2):
        log.wait(2700, 4500)
        log.work(1)
    log.wait(10800 - 2 * 3600 + 60)
    j.say('I', '[Job %d] Canceling stuck job after %d seconds.', 10800)
    j.exited('usb', term=9)
    log.work(1)


@incident(31, 'ipp-credentials', 'user-authentication', 'yes', 'yes',
          'The remote IPP printer asks for a user name and password, and the queue has none: every job is held for authentication.')
def _(log):
    backend_fault(log, 'lab', 'ipp://10.0.6.9/ipp/print', fresh, [
        Job.ipp, ('D', '[Job %d] Get-Printer-Attributes: %s (%s)', 'successful-ok', 'successful-ok'),
        ('D', '[Job %d] ATTR: %s', 'auth-info-required=username,password')], 2, 'authentication required', stop=False)
    log.note('the ipp backend\'s line for the printer\'s Unauthorized answer to Create-Job')


@incident(32, 'smb-login-refused', 'windows-share-login', 'yes', 'yes',
          'The Windows print share refuses the user name and password in the queue\'s URI: smbspool cannot log in and jobs are held for authentication.')
def _(log):
    backend_fault(log, 'lab', 'smb://printer:Winter2026@fileserver/HP4250', restarted, [
        ('E', '[Job %d] Session setup failed: %s', 'NT_STATUS_LOGON_FAILURE'),
        ('D', '[Job %d] get_exit_code(cli=%p, nt_status=%s [%x])', '0x55d3e1a7b2c0', 'NT_STATUS_LOGON_FAILURE', 0xc000006d),
        ('D', '[Job %d] Returning status %d...', 2)], 2, 'authentication required', stop=False)


@incident(33, 'lpd-rejects-job', 'remote-printer-rejects-job', 'yes', 'yes',
          'The lpd print server does not know the queue named in the device URI and rejects the control file of every job.')
def _(log):
    backend_fault(log, 'office', 'lpd://10.0.7.3/raw1', fresh, [
        ('D', '[Job %d] STATE: %s', '+connecting-to-device'),
        ('D', '[Job %d] Connecting to %s:%d for printer %s', '10.0.7.3', 515, 'raw1'),
        ('D', '[Job %d] Connected to %s:%d (local port %d)...', '10.0.7.3', 515, 721),
        ('D', '[Job %d] STATE: %s', '-connecting-to-device'),
        ('D', '[Job %d] lpd_command %2.2x %s', 2, 'raw1'), ('D', '[Job %d] lpd_command returning %d', 1),
        ('E', '[Job %d] Remote host did not accept control file (%d).', 1)], 1, 'failed')


@incident(34, 'printer-rejects-content', 'remote-printer-rejects-job', 'yes', 'yes',
          'The IPP printer does not take the PostScript the queue sends it (it has no PostScript option): it refuses the content and the queue stops.')
def _(log):
    backend_fault(log, 'lab', 'ipp://10.0.5.20/ipp/print', fresh, [
        Job.ipp, ('D', '[Job %d] Get-Printer-Attributes: %s (%s)', 'successful-ok', 'successful-ok'),
        ('E', '[Job %d] Printer cannot print supplied content.')], 1, 'failed')


@incident(35, 'queue-missing-print', 'queue-missing', 'no', 'yes',
          'A script on the host prints to a queue "accounts" that was never created here: each job is refused as not found.')
def _(log):
    restarted(log)
    uri = 'ipp://localhost/printers/accounts'
    refused_requests(log, [('Get-Printer-Attributes', uri) + MISSING_QUEUE, ('Print-Job', uri) + MISSING_QUEUE], 3,
                     '/printers/accounts')


@incident(36, 'queue-missing-renamed', 'queue-missing', 'no', 'yes',
          'The queue "reception" was renamed, and a desktop still sends its jobs to the old name: each is refused as not found.')
def _(log):
    restarted(log)
    uri = 'ipp://localhost:631/printers/reception'
    refused_requests(log, [('Get-Printer-Attributes', uri) + MISSING_QUEUE, ('Validate-Job', uri) + MISSING_QUEUE,
                           ('Create-Job', uri) + MISSING_QUEUE], 3, '/printers/reception')


@incident(37, 'lpadmin-lookups', '-', 'yes', 'yes',
          'Two queues are added with lpadmin (each looked up first, answered not-found, and an Unauthorized before the password), jobs print, status is queried. Nothing to fix.')
def _(log):
    fresh(log, work=2)
    log.wait(600, 3000)
    log.segment('shutdown')
    log.wait(2, 5)
    log.segment('restart')
    log.work(1)


@incident(38, 'lpstat-no-default', '-', 'yes', 'yes',
          'Status queries (lpstat -d, lpstat -t) on a server without a default queue, among jobs that print. Nothing to fix.')
def _(log):
    restarted(log, work=1)
    for name in ('lpstat_d', 'lpstat_long', 'lpstat_t'):
        log.wait(30, 600)
        log.segment(name)


def unable_to_listen(address, why):
    return message('E', 'Unable to open listen socket for address %s:%d - %s.', address, 631, why)


@incident(39, 'listen-address-unavailable', 'listen-address-unavailable', 'yes', 'yes',
          'tarnd.conf has a Listen line for 192.168.5.10, an address the host no longer has: the scheduler cannot listen there.')
def _(log):
    def edit(lines):
        lines = insert_before(r'Listening to /run/tarn/tarn.sock \(Domain\)', lambda l: [
            ('I', message('I', 'Listening to %s:%d (IPv%d)', '192.168.5.10', 631, 4))])(lines)
        return insert_before(r'Listening to /run/tarn/tarn.sock on fd', lambda l: [
            ('E', unable_to_listen('192.168.5.10', 'Cannot assign requested address'))])(lines)
    restarted(log, work=1, edit=edit)


@incident(40, 'port-in-use', 'listen-port-in-use', 'yes', 'yes',
          'Another print service holds port 631: the scheduler cannot listen on its TCP addresses, only on its local socket.')
def _(log):
    def listen(l):
        m = re.match(r'Listening to (\[v1\.::1\]|127\.0\.0\.1):631 on fd', l.text)
        return [Line('E', l.t, unable_to_listen(m.group(1), 'Address already in use')) if m else l]
    log.listening_tcp = False
    restarted(log, work=3, edit=start_edit(listen))


def at_config(pattern, fmt, *args):
    """A start at which the scheduler reads a bad line of tarnd.conf."""
    return insert_before(pattern, lambda l: [('E', message('E', fmt, *args))])


@incident(41, 'tarnd-conf-bad-value', 'tarnd-conf-bad-value', 'yes', 'yes',
          'A directive in tarnd.conf has a value the scheduler cannot read (MaxJobs 5O0, with a letter O): it is ignored at every start.')
def _(log):
    fresh(log)
    log.wait(30, 300)
    log.segment('shutdown')
    log.wait(2, 5)
    log.extend(at_config(r'Remote access is', 'Bad integer value for %s on line %d of %s.', 'MaxJobs', 21,
                         '/etc/tarn/tarnd.conf')(log.cut('restart')))
    log.work(1)


@incident(42, 'tarnd-conf-bad-netmask', 'tarnd-conf-bad-value', 'yes', 'yes',
          'An Allow line in tarnd.conf has a netmask that cannot be (192.168.1.0/33): the scheduler ignores it at start.')
def _(log):
    restarted(log, work=1, edit=at_config(r'Remote access is', 'Bad netmask value %s on line %d of %s.',
                                          '192.168.1.0/33', 61, '/etc/tarn/tarnd.conf'))


@incident(43, 'too-many-open-files', 'too-many-open-files', 'yes', 'yes',
          'The scheduler runs out of file descriptors under a burst of clients: it cannot accept connections and holds new ones.')
def _(log):
    restarted(log)
    for _ in range(2):
        log.wait(30, 300)
        log.say('E', 'Unable to accept client connection - %s.', 'Too many open files')
        log.say('W', 'Too many open files, holding new connections for 30 seconds...')
        log.wait(30)
        log.say('I', 'Resuming new connection processing...')
        log.work(1)


@incident(44, 'out-of-memory', 'out-of-memory', 'yes', 'yes',
          'The machine is out of memory: the scheduler cannot allocate a job\'s argument array and stops the job.')
def _(log):
    fresh(log)
    j = log.job('lab', job_until='job-sheets=')
    log.say('D', 'Unable to allocate argument array - %s', 'Cannot allocate memory')
    j.say('E', '[Job %d] Stopping job because the scheduler ran out of memory.', dump=True)
    log.work(1)


@incident(45, 'server-name-unresolvable', 'server-name-lookup', 'yes', 'yes',
          'ServerName in tarnd.conf is a name that no longer resolves: the scheduler cannot look up its own name at start.')
def _(log):
    restarted(log, work=1, edit=at_config(r'Loaded configuration file', 'Hostname lookup for "%s" failed.',
                                          'printhost.example.lan'))


@incident(46, 'host-header-rejected', 'host-header-rejected', 'yes', 'yes',
          'Users open the web interface by the server\'s new name, which is not a ServerAlias: the scheduler refuses each request for its Host: field.')
def _(log):
    restarted(log)

    def refuse(c):
        log.say('D', '[Client %d] %s %s HTTP/%d.%d', c, 'GET', '/admin', 1, 1)
        log.say('E', '[Client %d] Request from "%s" using invalid Host: field "%s".', c, 'localhost',
                'printhost.corp.example:631')
    tcp_clients(log, 3, refuse)
    log.work(2)


def hung_color_calls(lines, at, calls):
    """The colour manager answering nothing: each call after a printer is
    loaded or added waits 25 seconds for its timeout."""
    out, delay = [], 0
    for l in lines:
        l.t += delay
        out.append(l)
        m = re.match(at, l.text)
        if m:
            q, t = m.group(1), l.t
            out.append(Line('I', t, message('I', 'Registering ICC color profiles for "%s"', q)))
            for call, args, failed in calls(q):
                out.append(Line('D', t, message('D', call, *args)))
                t += 25
                delay += 25
                out.append(Line(failed[0], t, message(failed[0], failed[1], *DBUS_NOREPLY)))
    return out


@incident(47, 'color-manager-hung', 'color-manager-hung', 'yes', 'yes',
          'The colour manager service hangs: each D-Bus call from the scheduler times out after 25 seconds, so start-up waits.')
def _(log):
    restarted(log, work=1, edit=lambda lines: hung_color_calls(lines, r'Loading printer (\S+)\.\.\.', lambda q: [
        ('Calling FindDeviceById(%s)', ('tarn-' + q,), ('D', 'FindDeviceById failed: %s:%s')),
        ('Calling CreateDevice(%s,%s)', ('tarn-' + q, 'temp'), ('W', 'CreateDevice failed: %s:%s'))]))


@incident(48, 'color-manager-hung-add', 'color-manager-hung', 'yes', 'yes',
          'The colour manager service hangs: adding a queue waits for its D-Bus calls to time out, and the profiles are not registered.')
def _(log):
    log.segment('start')
    log.wait(5, 60)
    log.segment('add_office')
    log.wait(5, 120)
    log.extend(hung_color_calls(log.cut('add_lab'), r'load_ppd: Loading /etc/tarn/ppd/(\S+)\.ppd', lambda q: [
        ('Calling CreateProfile(%s,%s)', ('tarn-%s-Gray..' % q, 'temp'), ('W', 'CreateProfile failed: %s:%s')),
        ('Calling CreateDevice(%s,%s)', ('tarn-' + q, 'temp'), ('W', 'CreateDevice failed: %s:%s'))]))
    log.work(1)


@incident(49, 'connection-lost', 'printer-connection-lost', 'yes', 'yes',
          'The printer drops the connection in the middle of a job, with no reason given: the socket backend cannot write the rest and the queue stops.')
def _(log):
    backend_fault(log, 'lab', 'socket://10.0.2.14:9100', restarted, [
        Job.connect, lambda j: j.send(size=40000, finish=False),
        ('E', '[Job %d] Unable to write print data: %s', 'Broken pipe')], 1, 'failed')


@incident(50, 'connection-lost-ipp', 'printer-connection-lost', 'yes', 'yes',
          'The IPP printer drops the connection while the backend sends the document: the backend cannot send the data and the queue stops.')
def _(log):
    backend_fault(log, 'lab', 'ipp://10.0.5.30/ipp/print', fresh, [
        Job.ipp, ('D', '[Job %d] Get-Printer-Attributes: %s (%s)', 'successful-ok', 'successful-ok'),
        ('D', '[Job %d] Error writing document data for Send-Document: %s', 'Connection reset by peer'),
        ('E', '[Job %d] Unable to send data to printer.')], 1, 'failed')


@incident(51, 'printer-firmware-missing', 'printer-firmware-missing', 'no', 'no',
          'A host-based USB laser printer needs its firmware sent at power-on; the firmware file is missing, so jobs complete here but nothing prints.')
def _(log):
    log.lab.uri = 'usb://Acme/LaserLite%201020?serial=000000FW1020'
    restarted(log)
    for i in range(2):
        j = log.job('lab')
        j.write([Job.pstops, lambda j: j.usb_send(), ('D', '[Job %d] Waiting for printer to finish.'), Job.complete])
        log.work(i)
    log.note('what the firmware loader writes, which goes to the system log')


@incident(52, 'wrong-driver', 'wrong-driver', 'no', 'no',
          'The queue was set up with the driver of another model: jobs convert and complete, but the printer prints garbage.')
def _(log):
    log.lab.uri = 'socket://10.0.9.8:9100'
    restarted(log)
    for _ in range(2):
        j = log.job('lab', 'text', chain=VENDOR_RASTER, doc='application/pdf')
        j.write([('D', '[Job %d] PAGE: %s', '1 1'), exits('pdftopdf'), exits('gstoraster'), exits('rastertoacme'),
                 Job.connect, lambda j: j.send(size=52000), Job.complete])
        log.work(1)

# --- the files ------------------------------------------------------------------


def main(argv):
    only = argv[argv.index('--only') + 1] if '--only' in argv else None
    rows = ['# Staged incident logs for measuring Diagnose (made by make_staged.py): each fault among '
            'ordinary work, logged at LogLevel warn and at LogLevel debug; odd numbers are the tuning half '
            '(tune/), even ones held out (held/). "-" is a log with nothing to fix; shows is whether the '
            'log\'s lines show the cause.\n',
            '#number\tname\tlevel\tremedy\tshows\tcause\n']
    total = 0
    for number, name, remedy, shows_warn, shows_debug, cause, build in sorted(INCIDENTS, key=lambda i: i[0]):
        log = Log(number)
        build(log)
        log.check()
        half = 'held' if number % 2 == 0 else 'tune'
        if log.notes:
            cause += ' (messages.tsv and thirdparty.tsv have no row for ' + '; nor for '.join(log.notes) + ', so the log lacks it.)'
        for level, shows, text in (('warn', shows_warn, log.warn_log()), ('debug', shows_debug, log.debug_log())):
            rows.append('%d\t%s\t%s\t%s\t%s\t%s\n' % (number, name, level, remedy, shows, cause))
            if only in (None, half):
                os.makedirs(os.path.join(HERE, half), exist_ok=True)
                with open(os.path.join(HERE, half, '%02d-%s.%s.log' % (number, name, level)), 'w', encoding='utf-8') as f:
                    f.write(text)
            total += len(text.encode())
    with open(os.path.join(HERE, 'incidents.tsv'), 'w', encoding='utf-8') as f:
        f.writelines(rows)
    print('%d incidents, %d logs, %d bytes' % (len(INCIDENTS), 2 * len(INCIDENTS), total))


if __name__ == '__main__':
    main(sys.argv[1:])
