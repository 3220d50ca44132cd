#!/usr/bin/python3
"""An anonymous, writable FTP server on 127.0.0.1 (pyftpdlib) that can be
told to refuse uploads: while the file CONTROL holds a number N, the uploads
after the N-th one since it was written are refused (550), as a server whose
disk has filled refuses them.

    refusing_ftpd.py ROOT PORT CONTROL
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

ROOT, PORT, CONTROL = sys.argv[1], int(sys.argv[2]), sys.argv[3]
state = {"stamp": None, "taken": 0}


def refused():
    """Whether this upload is past the number the control file allows."""
    try:
        with open(CONTROL) as f:
            allowed = int(f.read().strip())
        stamp = os.stat(CONTROL).st_mtime_ns
    except (OSError, ValueError):
        state["stamp"] = None
        return False
    if stamp != state["stamp"]:
        state["stamp"], state["taken"] = stamp, 0
    state["taken"] += 1
    return state["taken"] > allowed


class Handler(FTPHandler):
    def ftp_STOR(self, file, mode="w"):
        if refused():
            self.respond("550 No space left on device (refused by the test server).")
            return None
        return super().ftp_STOR(file, mode)


authorizer = DummyAuthorizer()
authorizer.add_anonymous(ROOT, perm="elradfmwMT")
Handler.authorizer = authorizer
FTPServer(("127.0.0.1", PORT), Handler).serve_forever()
