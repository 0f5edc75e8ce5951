"""Parse an XML file and print its root, element count and the root's children."""
import sys

import brindlex


def main(path: str) -> None:
    doc = brindlex.parse_file(path)
    root = doc.root
    print(f"root: {root!r}")
    print(f"elements: {doc.element_count}")
    print("children of the root:", " ".join(child.name for child in root.children))


if __name__ == "__main__":
    main(sys.argv[1])
