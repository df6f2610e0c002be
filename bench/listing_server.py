#!/usr/bin/python3
"""A loopback FTP server for the listing benchmark: it serves made-up LIST answers of any size.

    listing_server.py PORT_FILE [ROOT_MIB]

Listens on 127.0.0.1 on a port of its own (written to PORT_FILE) and takes any login. The listing
of a folder named by a number is that many MiB of ls -l lines with numeric owners, as vsftpd
writes them; the root's is ROOT_MIB MiB (default 1), for a client that lists the root on login. Only what the clients measured need is answered:
USER, PASS, TYPE, SYST, FEAT (no MLST, so clients list with LIST), CWD, PWD, PASV, LIST, NLST,
SIZE (refused), QUIT. One session at a time.
"""
import socket
import sys

MIB = 1024 * 1024
BLOCK_LINES = 4096


def line(number):
    return b"-rw-r--r--    1 1000     1000         %8d Dec 30 10:00 entry-%08d\r\n" % (number % 100000, number)


def send_listing(data, mib, names_only):
    target = mib * MIB
    sent = 0
    number = 0
    while sent < target:
        block = []
        for _ in range(BLOCK_LINES):
            number += 1
            block.append(b"entry-%08d\r\n" % number if names_only else line(number))
        chunk = b"".join(block)
        data.sendall(chunk)
        sent += len(chunk)


def session(control, root_mib):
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
            passive = socket.socket()
            passive.bind(("127.0.0.1", 0))
            passive.listen(1)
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
                if mib > 0:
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


def main():
    root_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    with open(sys.argv[1], "w") as port_file:
        port_file.write(str(listener.getsockname()[1]))
    while True:
        control, _ = listener.accept()
        try:
            session(control, root_mib)
        except (ConnectionError, BrokenPipeError):
            pass
        finally:
            control.close()


if __name__ == "__main__":
    main()
