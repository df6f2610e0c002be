#!/usr/bin/python3
"""A loopback FTP server for the listing benchmark: it serves made-up LIST answers of any size.

    listing_server.py PORT_FILE [ROOT_MIB] [--root-rows N] [--port N] [--passive-ports LOW-HIGH]

Listens on 127.0.0.1 on port N, or on a free port of its own without --port, writes the port to
PORT_FILE and takes any login. Passive data connections take the first free port of LOW-HIGH, or
any free port without --passive-ports. The listing
of a folder named by a number is that many MiB of ls -l lines with numeric owners, as vsftpd
writes them; the root's is ROOT_MIB MiB (default 1), or N such lines with --root-rows, for a
client that lists the root on login. Only what the clients measured need is answered:
USER, PASS, TYPE, SYST, FEAT (no MLST, so clients list with LIST), CWD, PWD, PASV, LIST, NLST,
SIZE (refused), QUIT. One session at a time.
"""
import argparse
import socket

MIB = 1024 * 1024
BLOCK_LINES = 4096


def line(number):
    return b"-rw-r--r--    1 1000     1000         %8d Dec 30 10:00 entry-%08d\r\n" % (number % 100000, number)


def send_listing(data, mib, names_only, rows=None):
    """mib MiB of lines (whole blocks), or exactly rows lines when rows is given."""
    target = mib * MIB
    sent = 0
    number = 0
    while (number < rows) if rows is not None else (sent < target):
        block = []
        for _ in range(BLOCK_LINES if rows is None else min(BLOCK_LINES, rows - number)):
            number += 1
            block.append(b"entry-%08d\r\n" % number if names_only else line(number))
        chunk = b"".join(block)
        data.sendall(chunk)
        sent += len(chunk)


def passive_listener(ports):
    """A listening socket on the first free port of ports (port 0: any), or None."""
    for port in ports:
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            listener.bind(("127.0.0.1", port))
        except OSError:
            listener.close()
            continue
        listener.listen(1)
        return listener
    return None


def session(control, root_mib, root_rows, passive_ports):
    reader = control.makefile("rb")
    folder = "/"
    passive = None

    def reply(text):
        control.sendall(text.encode() + b"\r\n")

    reply("220 listing benchmark")
    for raw in reader:
        command, _, argument = raw.decode("latin-1").rstrip("\r\n").partition(" ")
        command = command.upper()
        if command == "USER":
            reply("331 any password")
        elif command == "PASS":
            reply("230 logged in")
        elif command == "TYPE":
            reply("200 type set")
        elif command == "SYST":
            reply("215 UNIX Type: L8")
        elif command == "FEAT":
            reply("211-Features:\r\n PASV\r\n211 End")
        elif command == "CWD":
            folder = argument if argument.startswith("/") else folder.rstrip("/") + "/" + argument
            reply("250 ok")
        elif command == "PWD":
            reply('257 "%s"' % folder)
        elif command == "PASV":
            passive = passive_listener(passive_ports)
            if not passive:
                reply("425 no free passive port")
                continue
            port = passive.getsockname()[1]
            reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif command in ("LIST", "NLST") and passive:
            reply("150 listing")
            data, _ = passive.accept()
            passive.close()
            passive = None
            name = folder.rstrip("/").rsplit("/", 1)[-1]
            try:
                mib = int(name) if name.isdigit() else root_mib if name == "" else 0
                if name == "" and root_rows is not None:
                    send_listing(data, 0, command == "NLST", root_rows)
                elif mib > 0:
                    send_listing(data, mib, command == "NLST")
                else:
                    data.sendall(line(1))
            finally:
                data.close()
            reply("226 done")
        elif command == "QUIT":
            reply("221 bye")
            return
        else:
            reply("502 not here")


def port_range(text):
    low, _, high = text.partition("-")
    return range(int(low), int(high or low) + 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port_file")
    parser.add_argument("root_mib", nargs="?", type=int, default=1)
    parser.add_argument("--root-rows", type=int, default=None)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--passive-ports", type=port_range, default=range(0, 1))
    arguments = parser.parse_args()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", arguments.port))
    listener.listen(4)
    with open(arguments.port_file, "w") as port_file:
        port_file.write(str(listener.getsockname()[1]))
    while True:
        control, _ = listener.accept()
        try:
            session(control, arguments.root_mib, arguments.root_rows, arguments.passive_ports)
        except (ConnectionError, BrokenPipeError):
            pass
        finally:
            control.close()


if __name__ == "__main__":
    main()
