"""What the round trips through real clients and servers share: free ports of
127.0.0.1, servers stopped by their process, running dravix, and comparing
what a server holds with what should have arrived."""
import os
import socket
import subprocess
import time

# Servers and clients take names in UTF-8, as dravix writes them under it.
UTF8_ENV = {"LC_ALL": "C.UTF-8"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Process:
    """A server started by the test, on 127.0.0.1:port, stopped by its PID."""

    def __init__(self, what, argv, port, env=None, log=None):
        self.what = what
        self.port = port
        self.log = log
        out = open(log, "wb") if log else subprocess.DEVNULL
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                     env=dict(os.environ, **(env or {})))
        deadline = time.time() + 10
        while time.time() < deadline:
            if self.proc.poll() is not None:
                break
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        self.stop()
        raise RuntimeError(f"{what} did not start" + (": " + self.log_text()[-500:] if log else ""))

    def log_text(self):
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def dravix_env(form, extra_env=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DRAVIX", "DRAVIX_VFATBIOS", "DRAVIX_SCRIPT")}
    if form is not None:
        env["DRAVIX_SCRIPT"] = form
    env.update(extra_env or {})
    return env


def run_dravix(dravix, args, cwd, form, extra_env=None):
    """The script dravix writes; any status but 0 fails the check."""
    done = subprocess.run([dravix] + args, cwd=cwd, env=dravix_env(form, extra_env), capture_output=True,
                          timeout=60)
    if done.returncode != 0:
        raise SystemExit(f"FAILED: dravix {args} exited {done.returncode}: {done.stderr!r}")
    return done.stdout


def server_directories(root):
    return {os.path.relpath(os.path.join(d, n), root) for d, subdirs, _ in os.walk(root) for n in subdirs}


def server_files(root):
    found = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def local_tree(root):
    """The files below root (path below it: content), as a server should hold them."""
    return server_files(root)


def commands_run(roots):
    """Files that `touch PWNED` would have made: a local path read as a
    command runs it in the client's directory."""
    made = []
    for root in roots:
        for directory, dirs, names in os.walk(root):
            made += [os.path.join(directory, n) for n in dirs + names if n.lower() == "pwned"]
    return made


def differences(server_root, server_dirs, expected, look_for_commands=()):
    """What is wrong with what the server holds below server_root: it must
    hold exactly `expected` (path: content) and the directories those need
    beside `server_dirs`. An empty list when all is well."""
    found = server_files(server_root)
    problems = [f"{path}: made by a command the client ran" for path in commands_run([server_root, *look_for_commands])]
    # No directory beyond those the files need: a failed cd leaves none behind.
    wanted = set(server_dirs)
    for path in expected:
        parent = os.path.dirname(path)
        while parent:
            wanted.add(parent)
            parent = os.path.dirname(parent)
    for path in sorted(server_directories(server_root) - wanted):
        problems.append(f"{path}/: directory on the server, not expected")
    for path, data in sorted(expected.items()):
        if path not in found:
            problems.append(f"{path}: not on the server")
        elif found[path] != data:
            problems.append(f"{path}: content differs ({len(found[path])} bytes of {len(data)})")
    for path in sorted(set(found) - set(expected)):
        problems.append(f"{path}: on the server, not expected")
    return problems
