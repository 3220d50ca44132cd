"""An sshd of the round trips' own on a free port of 127.0.0.1: a user key and
a host key made for it in a work directory, the user key its one authorized
key, stopped by its PID. What differs between the checks is given: the sftp
subsystem's command, MaxStartups, the server's environment."""
import getpass
import os
import shutil
import subprocess

from roundtrip import Process, free_port


class Sshd:
    def __init__(self, work, subsystem, max_startups=None, env=None):
        """subsystem: what sshd runs for sftp sessions (after `Subsystem sftp`)."""
        os.makedirs("/run/sshd", exist_ok=True)
        self.user = getpass.getuser()
        self.key = os.path.join(work, "user_key")
        self.host_key = os.path.join(work, "host_key")
        for path in (self.key, self.host_key):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path], check=True)
        authorized = os.path.join(work, "authorized_keys")
        shutil.copy(self.key + ".pub", authorized)
        os.chmod(authorized, 0o600)
        config = os.path.join(work, "sshd_config")
        with open(config, "w") as f:
            f.write(f"ListenAddress 127.0.0.1\nHostKey {self.host_key}\nAuthorizedKeysFile {authorized}\n"
                    "PidFile none\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                    "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\nPermitRootLogin prohibit-password\n"
                    + (f"MaxStartups {max_startups}\n" if max_startups else "")
                    + f"Subsystem sftp {subsystem}\n")
        self.port = free_port()
        self.process = Process("sshd", ["/usr/sbin/sshd", "-D", "-e", "-f", config, "-p", str(self.port)],
                               self.port, env or {}, os.path.join(work, "sshd.log"))

    def known_hosts_line(self):
        """The host key as a known_hosts line for this port."""
        with open(self.host_key + ".pub") as f:
            return f"[127.0.0.1]:{self.port} " + " ".join(f.read().split()[:2])

    def stop(self):
        self.process.stop()
