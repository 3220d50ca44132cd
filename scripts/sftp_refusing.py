#!/usr/bin/env python3
"""An sftp subsystem for the round trips: OpenSSH's sftp-server behind a
filter that, when the control file holds a number N, lets the sessions open
N files for writing between them and refuses every later one (SSH_FXP_STATUS,
permission denied), as a server that runs out of room or rights part-way
does; sessions at once (a client's parallel uploads) share the count, which
each takes from the control file under its lock. Without the control file it
passes every packet as it is.

usage (sshd_config): Subsystem sftp python3 sftp_refusing.py CONTROL SFTP_SERVER
"""
import fcntl
import struct
import subprocess
import sys
import threading

SSH_FXP_OPEN = 3
SSH_FXP_STATUS = 101
SSH_FXF_WRITE = 0x02
SSH_FX_PERMISSION_DENIED = 3


def read_exactly(stream, n):
    data = b""
    while len(data) < n:
        part = stream.read(n - len(data))
        if not part:
            return None
        data += part
    return data


def read_packet(stream):
    head = read_exactly(stream, 4)
    if head is None:
        return None
    body = read_exactly(stream, struct.unpack(">I", head)[0])
    return None if body is None else head + body


def take_one(control):
    """None when nothing is refused; else whether one more file may be opened."""
    try:
        with open(control, "r+") as f:
            fcntl.flock(f, fcntl.LOCK_EX)
            left = int(f.read().strip())
            if left <= 0:
                return False
            f.seek(0)
            f.truncate()
            f.write(str(left - 1))
            return True
    except (OSError, ValueError):
        return None


def main():
    control, server = sys.argv[1], sys.argv[2:]
    child = subprocess.Popen(server, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    out = sys.stdout.buffer
    lock = threading.Lock()

    def replies():
        while (packet := read_packet(child.stdout)) is not None:
            with lock:
                out.write(packet)
                out.flush()

    thread = threading.Thread(target=replies)
    thread.start()
    source = sys.stdin.buffer
    while (packet := read_packet(source)) is not None:
        if packet[4] == SSH_FXP_OPEN:
            request_id = packet[5:9]
            name_length = struct.unpack(">I", packet[9:13])[0]
            flags = struct.unpack(">I", packet[13 + name_length:17 + name_length])[0]
            if flags & SSH_FXF_WRITE:
                if take_one(control) is False:
                    message = b"refused by the round trip"
                    body = (bytes([SSH_FXP_STATUS]) + request_id + struct.pack(">I", SSH_FX_PERMISSION_DENIED)
                            + struct.pack(">I", len(message)) + message + struct.pack(">I", 0))
                    with lock:
                        out.write(struct.pack(">I", len(body)) + body)
                        out.flush()
                    continue
        child.stdin.write(packet)
        child.stdin.flush()
    child.stdin.close()
    thread.join()
    child.wait()


if __name__ == "__main__":
    main()
