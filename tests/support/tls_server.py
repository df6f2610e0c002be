#!/usr/bin/python3
"""TLS server for the tests: python3's ssl module on 127.0.0.1 with a port of the system's choosing.

Writes its port to --port-file once it listens. Each connection is served in a thread of its own
and logged to --log, one line per event; connections are numbered from 0 in the order their
handshakes succeeded:
    <n> handshake <version> resumed=<0|1>
    - handshake failed <reason>
    <n> refused not resumed                    --require-reuse and connection n > 0 not resumed
    <n> closed clean | closed unclean          the client sent close-notify, or just closed
With --starttls a connection begins in plain text, as an FTP control connection does: the server
sends "220 ready", reads one line and answers it "234 go ahead", then the handshake follows.
After the handshake the connection takes commands, one line each:
    ECHO <count>    reads <count> bytes, then sends them back
    RECORDS <n> <size>  sends n records of <size> bytes each ("a", "b", ... one letter a record),
                    logs "<n> records sent" (n: the connection) and waits for the next command
    CLOSE           sends close-notify and closes
    CUT             closes without close-notify, as a cut connection ends
"""
import argparse
import os
import socket
import ssl
import sys
import threading

VERSIONS = {"1.2": ssl.TLSVersion.TLSv1_2, "1.3": ssl.TLSVersion.TLSv1_3}


class Log:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.out = open(path, "a", buffering=1)

    def write(self, text):
        with self.lock:
            self.out.write(text + "\n")


class Connection:
    def __init__(self, tls):
        self.tls = tls
        self.buffer = b""

    def fill(self):
        """False at the end of the stream; raises ssl.SSLError when it came without close-notify."""
        data = self.tls.recv(65536)
        self.buffer += data
        return bool(data)

    def line(self):
        while b"\n" not in self.buffer:
            if not self.fill():
                return None
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.rstrip(b"\r").decode()

    def exactly(self, count):
        while len(self.buffer) < count:
            if not self.fill():
                return None
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data


class Counter:
    def __init__(self):
        self.lock = threading.Lock()
        self.next = 0

    def take(self):
        with self.lock:
            self.next += 1
            return self.next - 1


def serve(raw, context, args, log, counter):
    try:
        if args.starttls:
            raw.sendall(b"220 ready\r\n")
            request = b""
            while not request.endswith(b"\n"):
                byte = raw.recv(1)
                if not byte:
                    raise OSError("closed before the TLS request")
                request += byte
            raw.sendall(b"234 go ahead\r\n")
        tls = context.wrap_socket(raw, server_side=True, suppress_ragged_eofs=False)
    except (ssl.SSLError, OSError) as error:
        log.write("- handshake failed %s" % error)
        raw.close()
        return
    number = counter.take()
    log.write("%d handshake %s resumed=%d" % (number, tls.version(), int(tls.session_reused)))
    if args.require_reuse and number > 0 and not tls.session_reused:
        log.write("%d refused not resumed" % number)
        tls.close()
        return
    connection = Connection(tls)
    try:
        while True:
            command = connection.line()
            if command is None:
                break
            if command.startswith("ECHO "):
                data = connection.exactly(int(command[5:]))
                if data is None:
                    break
                tls.sendall(data)
            elif command.startswith("RECORDS "):
                count, size = (int(word) for word in command.split()[1:])
                for record in range(count):
                    tls.sendall(bytes([ord("a") + record % 26]) * size)
                log.write("%d records sent" % number)
            elif command == "CLOSE":
                tls.unwrap()
                log.write("%d closed by server" % number)
                raw.close()
                return
            elif command == "CUT":
                log.write("%d cut by server" % number)
                raw.shutdown(socket.SHUT_RDWR)
                return
        log.write("%d closed clean" % number)
        tls.unwrap()
    except (ssl.SSLError, OSError) as error:
        # OpenSSL 3 reports the end without close-notify as an SSLError of that reason.
        if isinstance(error, ssl.SSLEOFError) or getattr(error, "reason", "") == "UNEXPECTED_EOF_WHILE_READING":
            log.write("%d closed unclean" % number)
        else:
            log.write("%d failed %s" % (number, error))
    finally:
        tls.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--max-version", choices=VERSIONS)
    parser.add_argument("--single-use-tickets", action="store_true",
                        help="stateful sessions: TLS 1.3 tickets that resume once, TLS 1.2 session IDs")
    parser.add_argument("--require-reuse", action="store_true")
    parser.add_argument("--starttls", action="store_true")
    args = parser.parse_args()

    log = Log(args.log)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # Python sets it by default; without it an end without close-notify is told apart.
    context.options &= ~ssl.OP_IGNORE_UNEXPECTED_EOF
    if args.max_version:
        context.maximum_version = VERSIONS[args.max_version]
    if args.single_use_tickets:
        context.options |= ssl.OP_NO_TICKET
        context.num_tickets = 1

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    # Written whole and then renamed, so the fixture never reads half a number.
    with open(args.port_file + ".part", "w") as out:
        out.write("%d\n" % listener.getsockname()[1])
    os.rename(args.port_file + ".part", args.port_file)

    counter = Counter()
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=serve, args=(raw, context, args, log, counter), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
