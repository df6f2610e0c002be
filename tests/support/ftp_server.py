#!/usr/bin/python3
"""FTP server for the tests: pyftpdlib on --host (127.0.0.1 or ::1) with a port of the system's choosing.

Writes its port to --port-file once it listens; logs commands and replies to --log.
With --anonymous-upload DIR, anonymous may also write in that folder (for the client's demo).
With --tls-cert and --tls-key, logins and data connections must be in TLS (AUTH TLS, PROT P);
each data connection ends with close-notify, but all of them without it with --tls-no-close-notify,
and that of a RETR of a file named by --tls-cut (226 all the same), as a cut one would.
Passive data ports are bound by pyftpdlib on the control connection's address.
"""
import argparse
import logging
import os
import sys
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import ActiveDTP, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class TestActiveDTP(ActiveDTP):
    def handle_connect(self):
        super().handle_connect()
        # The socket now belongs to the data channel. pyftpdlib closes this connector at the
        # session's next PORT or end, and would then take the socket's old number out of the loop
        # that all sessions share: by then another session's data connection may hold it.
        self._fileno = None


class TestFTPHandler(FTPHandler):
    active_dtp = TestActiveDTP
    # The account whose login directory lies below the root, and that directory.
    homed_user = None
    homed_dir = None

    def handle_auth_success(self, home, password, msg_login):
        super().handle_auth_success(home, password, msg_login)
        if self.username == self.homed_user:
            self.fs.cwd = self.homed_dir

    def ftp_ABOR(self, line):
        # A client may close the data connection before its ABOR is read; the server then ends
        # the RETR with 426 and has no transfer left. RFC 959 answers such an ABOR with 226
        # (pyftpdlib says 225), so a client sees 426 then 226 whichever it notices first.
        # In active mode pyftpdlib keeps the connector after it has made the data connection;
        # only one still connecting means a transfer is pending.
        connecting = self._dtp_connector is not None and not self._dtp_connector.connected
        if self._dtp_acceptor is None and not connecting and self.data_channel is None:
            self._shutdown_connecting_dtp()
            self.respond("226 ABOR command successful.")
            return
        super().ftp_ABOR(line)


class TestTLSDTPHandler(TLS_DTPHandler):
    def close(self):
        if self.cmd_channel.without_close_notify:
            # What pyftpdlib does after a TLS error: the socket closes with no TLS shutdown.
            self._error = True
        super().close()


class TestTLSFTPHandler(TestFTPHandler, TLS_FTPHandler):
    tls_control_required = True
    tls_data_required = True
    dtp_handler = TestTLSDTPHandler
    no_close_notify = False
    cut_name = None
    without_close_notify = False

    def pre_process_command(self, line, cmd, arg):
        # Decided for each command, so that the next data connection ends as its command asks.
        cut = cmd == "RETR" and arg is not None and os.path.basename(arg) == self.cut_name
        self.without_close_notify = self.no_close_notify or cut
        return super().pre_process_command(line, cmd, arg)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    # 0: a port the system picks; a test that restarts the server gives the one it had.
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--anonymous-upload", metavar="DIR",
                        help="a folder below --root where anonymous may also upload, make folders and delete")
    # An optional account with the same root whose login directory is --homed-dir below it.
    parser.add_argument("--homed-user")
    parser.add_argument("--homed-dir", default="/")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--tls-no-close-notify", action="store_true")
    parser.add_argument("--tls-cut", metavar="NAME")
    args = parser.parse_args()

    logging.basicConfig(filename=args.log, level=logging.DEBUG,
                        format="%(asctime)s %(message)s")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    authorizer.add_anonymous(args.root, perm="elr")
    if args.anonymous_upload:
        # pyftpdlib warns about an anonymous user who may write; here that is the point.
        warnings.simplefilter("ignore", RuntimeWarning)
        authorizer.override_perm("anonymous", os.path.join(os.path.realpath(args.root), args.anonymous_upload),
                                 "elradfmw", recursive=True)
    if args.homed_user:
        authorizer.add_user(args.homed_user, args.password, args.root, perm="elradfmwMT")
        TestFTPHandler.homed_user = args.homed_user
        TestFTPHandler.homed_dir = args.homed_dir

    handler = TestFTPHandler
    if args.tls_cert:
        handler = TestTLSFTPHandler
        handler.certfile = args.tls_cert
        handler.keyfile = args.tls_key
        handler.no_close_notify = args.tls_no_close_notify
        handler.cut_name = args.tls_cut
    handler.authorizer = authorizer
    handler.banner = "NyFTP test server ready."

    server = FTPServer((args.host, args.port), handler)
    # Written whole and then renamed, so the fixture never reads half a number.
    with open(args.port_file + ".part", "w") as out:
        out.write("%d\n" % server.socket.getsockname()[1])
    os.rename(args.port_file + ".part", args.port_file)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
