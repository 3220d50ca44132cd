"""A vsftpd of the round trips' own: FTP over TLS on a free port of 127.0.0.1
with PASSIVE_PORTS passive ports beside it, a certificate for 127.0.0.1 made for it in
a work directory, anonymous logins writing below a root the caller makes
(vsftpd refuses an anonymous root it can write to), stopped by its PID."""
import os
import socket
import subprocess

from roundtrip import Process, free_port

# An OpenSSL configuration that holds a client to TLS 1.2 (OPENSSL_CONF).
TLS12_CONF = ("openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = tls\n"
              "[tls]\nMaxProtocol = TLSv1.2\n")


# vsftpd's passive range, well above the sessions lftp opens at once: with
# ten ports and `parallel 8`, lftp over TLS stopped about one run in six with
# "gnutls_record_recv: An unexpected TLS packet was received"; with twelve or
# more, never in forty runs.
PASSIVE_PORTS = 64


def free_port_range():
    """The first of PASSIVE_PORTS ports free now (vsftpd's passive range)."""
    for _ in range(50):
        base = free_port()
        if base > 65535 - PASSIVE_PORTS:
            continue
        sockets = []
        try:
            for port in range(base, base + PASSIVE_PORTS):
                sockets.append(socket.socket())
                sockets[-1].bind(("127.0.0.1", port))
            return base
        except OSError:
            continue
        finally:
            for s in sockets:
                s.close()
    raise RuntimeError(f"no {PASSIVE_PORTS} free ports in a row")


class Vsftpd:
    def __init__(self, work, anon_root):
        self.cert = os.path.join(work, "cert.pem")
        cert_key = os.path.join(work, "cert_key.pem")
        # lftp checks the certificate's address against its subjectAltName.
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", cert_key, "-out", self.cert], check=True, capture_output=True)
        os.makedirs("/var/run/vsftpd/empty", exist_ok=True)
        self.port = free_port()
        pasv = free_port_range()
        config = os.path.join(work, "vsftpd.conf")
        with open(config, "w") as f:
            f.write("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
                    f"listen_port={self.port}\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\n"
                    "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                    f"anon_other_write_enable=YES\nanon_umask=022\nanon_root={anon_root}\nno_anon_password=YES\n"
                    f"pasv_enable=YES\npasv_address=127.0.0.1\npasv_min_port={pasv}\n"
                    f"pasv_max_port={pasv + PASSIVE_PORTS - 1}\nssl_enable=YES\nallow_anon_ssl=YES\n"
                    "force_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\nrequire_ssl_reuse=NO\n"
                    f"rsa_cert_file={self.cert}\nrsa_private_key_file={cert_key}\nseccomp_sandbox=NO\n"
                    "xferlog_enable=NO\nsyslog_enable=NO\n")
        self.process = Process("vsftpd", ["/usr/sbin/vsftpd", config], self.port, {},
                               os.path.join(work, "vsftpd.log"))

    def stop(self):
        self.process.stop()
