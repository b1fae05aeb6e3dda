"""A Windows executable's version resource (what Explorer's Properties >
Details shows), taken out by icoutils' wrestool and read here: the fixed
file and product versions and the strings of its first string table."""
import struct
import subprocess

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


def _node(blob, at):
    """One VS_VERSIONINFO node at offset at: (key, value bytes, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", blob, at)
    end = at + length
    key_end = at + 6
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = blob[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length  # text counts characters
    value = blob[value_at:value_at + value_bytes]
    children = []
    child = (value_at + value_bytes + 3) & ~3
    while child < end:
        parsed = _node(blob, child)
        children.append(parsed)
        child = (parsed[3] + 3) & ~3
    return key, value, children, end


def _dotted(most, least):
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


def version_resource(path):
    """{"FileVersion#": "1.2.3.0", "ProductVersion#": ..., and each string
    of the first string table by its name}; empty when there is none."""
    blob = subprocess.run(["wrestool", "-x", "--raw", f"--type={RT_VERSION}", path],
                          stdout=subprocess.PIPE, check=True, timeout=60).stdout
    if not blob:
        return {}
    key, fixed, children, _ = _node(blob, 0)
    found = {}
    if key == "VS_VERSION_INFO" and len(fixed) >= 24:
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        if signature == FIXED_SIGNATURE:
            found["FileVersion#"] = _dotted(file_ms, file_ls)
            found["ProductVersion#"] = _dotted(product_ms, product_ls)
    for name, _, tables, _ in children:
        if name == "StringFileInfo" and tables:
            for string, value, _, _ in tables[0][2]:
                found[string] = value.decode("utf-16-le").rstrip("\0")
    return found
