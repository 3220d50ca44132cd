#!/usr/bin/env python3
"""An sftp subsystem for the round trips: OpenSSH's sftp-server behind a
filter that, when the control file holds a number N, lets the session open N
files for writing and refuses every later one (SSH_FXP_STATUS, permission
denied), as a server that runs out of room or rights part-way does. Without
the control file it passes every packet as it is.

usage (sshd_config): Subsystem sftp python3 sftp_refusing.py CONTROL SFTP_SERVER
"""
import os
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


def main():
    control, server = sys.argv[1], sys.argv[2:]
    allowed = None
    try:
        with open(control) as f:
            allowed = int(f.read().strip())
    except (OSError, ValueError):
        pass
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
        if allowed is not None and packet[4] == SSH_FXP_OPEN:
            request_id = packet[5:9]
            name_length = struct.unpack(">I", packet[9:13])[0]
            flags = struct.unpack(">I", packet[13 + name_length:17 + name_length])[0]
            if flags & SSH_FXF_WRITE:
                if allowed == 0:
                    message = b"refused by the round trip"
                    body = (bytes([SSH_FXP_STATUS]) + request_id + struct.pack(">I", SSH_FX_PERMISSION_DENIED)
                            + struct.pack(">I", len(message)) + message + struct.pack(">I", 0))
                    with lock:
                        out.write(struct.pack(">I", len(body)) + body)
                        out.flush()
                    continue
                allowed -= 1
        child.stdin.write(packet)
        child.stdin.flush()
    child.stdin.close()
    thread.join()
    child.wait()


if __name__ == "__main__":
    main()
