#!/usr/bin/env python3
"""What the tests and the release scripts read from a Windows program (PE).

One reader of the PE headers for every script that checks a built .exe
(tests/windows/check_windows.sh, tests/windows/check_xp_imports.sh,
scripts/release, scripts/check-signing, the loader choice of
tests/windows/wine_prefix.sh), so that none of them parses another tool's
text. Python's standard library only.

Usage:
  pe_info.py PROGRAM.exe             one fact a line, "key value...":
      format PE32|PE32+
      machine x86|x86-64|0xNNNN
      subsystem windows-gui|windows-cui|NUMBER
      os-version MAJOR.MINOR
      subsystem-version MAJOR.MINOR
      section NAME FILE-OFFSET SIZE     (in the file, decimal; long names
                                         resolved through the string table)
      dll NAME                          (each imported DLL, in lower case)
      import DLL FUNCTION | import DLL #ORDINAL
      resource TYPE ID                  (numbers in decimal; a named entry
                                         as its name)
  pe_info.py --section NAME PROGRAM.exe   the section's bytes in the file
Exit status 0, or 2 when the file is not a PE program (a line on stderr).
"""

import struct
import sys

MACHINES = {0x14C: "x86", 0x8664: "x86-64"}
SUBSYSTEMS = {2: "windows-gui", 3: "windows-cui"}
IMPORT_DIRECTORY = 1
RESOURCE_DIRECTORY = 2


class NotPe(Exception):
    pass


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise NotPe("no MZ header")
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe : pe + 4] != b"PE\0\0":
            raise NotPe("no PE signature")
        coff = pe + 4
        (self.machine, sections, _, symbols, symbol_count, optional_size, _) = struct.unpack_from(
            "<HHIIIHH", data, coff
        )
        optional = coff + 20
        (magic,) = struct.unpack_from("<H", data, optional)
        if magic == 0x10B:
            self.format, directories = "PE32", optional + 96
        elif magic == 0x20B:
            self.format, directories = "PE32+", optional + 112
        else:
            raise NotPe("unknown optional header magic 0x%x" % magic)
        (self.os_major, self.os_minor) = struct.unpack_from("<HH", data, optional + 40)
        (self.subsystem_major, self.subsystem_minor) = struct.unpack_from("<HH", data, optional + 48)
        (self.subsystem,) = struct.unpack_from("<H", data, optional + 68)
        (directory_count,) = struct.unpack_from("<I", data, directories - 4)
        self.directories = [
            struct.unpack_from("<II", data, directories + 8 * i) for i in range(min(directory_count, 16))
        ]
        strings = symbols + 18 * symbol_count if symbols else 0
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            raw_name, virtual_size, address, raw_size, raw_offset = struct.unpack_from(
                "<8sIIII", data, table + 40 * i
            )
            name = raw_name.rstrip(b"\0").decode("latin-1")
            if name.startswith("/") and strings:
                start = strings + int(name[1:])
                name = data[start : data.index(b"\0", start)].decode("latin-1")
            self.sections.append((name, address, virtual_size, raw_offset, raw_size))

    def offset(self, address):
        """The file offset of relative virtual address `address`."""
        for _, start, virtual_size, raw_offset, raw_size in self.sections:
            if start <= address < start + max(virtual_size, raw_size):
                return raw_offset + address - start
        raise NotPe("address 0x%x in no section" % address)

    def text(self, address):
        start = self.offset(address)
        return self.data[start : self.data.index(b"\0", start)].decode("latin-1")

    def imports(self):
        """(dll, function) pairs, the function "#N" for an import by ordinal."""
        if len(self.directories) <= IMPORT_DIRECTORY or not self.directories[IMPORT_DIRECTORY][0]:
            return
        entry = self.offset(self.directories[IMPORT_DIRECTORY][0])
        wide = self.format == "PE32+"
        thunk_size, ordinal_flag = (8, 1 << 63) if wide else (4, 1 << 31)
        while True:
            lookup, _, _, name, first_thunk = struct.unpack_from("<IIIII", self.data, entry)
            if not name:
                return
            dll = self.text(name).lower()
            thunk = self.offset(lookup or first_thunk)
            while True:
                (value,) = struct.unpack_from("<Q" if wide else "<I", self.data, thunk)
                if not value:
                    break
                if value & ordinal_flag:
                    yield dll, "#%d" % (value & 0xFFFF)
                else:
                    yield dll, self.text((value & 0x7FFFFFFF) + 2)
                thunk += thunk_size
            entry += 20

    def resources(self):
        """(type, id) of every resource, numbers as decimal text."""
        if len(self.directories) <= RESOURCE_DIRECTORY or not self.directories[RESOURCE_DIRECTORY][0]:
            return []
        root = self.offset(self.directories[RESOURCE_DIRECTORY][0])
        found = []
        for type_name, type_offset in self.entries(root, root):
            if type_offset & 0x80000000:
                for id_name, _ in self.entries(root, root + (type_offset & 0x7FFFFFFF)):
                    found.append((type_name, id_name))
        return found

    def entries(self, root, directory):
        named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
        for i in range(named + numbered):
            key, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
            if key & 0x80000000:
                start = root + (key & 0x7FFFFFFF)
                (length,) = struct.unpack_from("<H", self.data, start)
                name = self.data[start + 2 : start + 2 + 2 * length].decode("utf-16-le")
            else:
                name = str(key)
            yield name, target

    def section_bytes(self, wanted):
        for name, _, _, raw_offset, raw_size in self.sections:
            if name == wanted:
                return self.data[raw_offset : raw_offset + raw_size]
        raise NotPe("no section %s" % wanted)


def describe(image):
    yield "format " + image.format
    yield "machine " + MACHINES.get(image.machine, "0x%04x" % image.machine)
    yield "subsystem " + SUBSYSTEMS.get(image.subsystem, str(image.subsystem))
    yield "os-version %d.%d" % (image.os_major, image.os_minor)
    yield "subsystem-version %d.%d" % (image.subsystem_major, image.subsystem_minor)
    for name, _, _, raw_offset, raw_size in image.sections:
        yield "section %s %d %d" % (name, raw_offset, raw_size)
    imports = list(image.imports())
    for dll in sorted({dll for dll, _ in imports}):
        yield "dll " + dll
    for dll, function in imports:
        yield "import %s %s" % (dll, function)
    for type_name, id_name in image.resources():
        yield "resource %s %s" % (type_name, id_name)


def main(argv):
    section = None
    if len(argv) == 4 and argv[1] == "--section":
        section, path = argv[2], argv[3]
    elif len(argv) == 2 and not argv[1].startswith("-"):
        path = argv[1]
    else:
        sys.stderr.write("usage: pe_info.py [--section NAME] PROGRAM.exe\n")
        return 2
    try:
        with open(path, "rb") as program:
            image = Image(program.read())
        if section is not None:
            sys.stdout.buffer.write(image.section_bytes(section))
        else:
            sys.stdout.write("".join(line + "\n" for line in describe(image)))
    except (OSError, NotPe, struct.error, ValueError) as error:
        sys.stderr.write("pe_info.py: %s: not a PE program (%s)\n" % (path, error))
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
