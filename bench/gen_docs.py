"""Deterministic XML documents for the benchmarks.

auction_catalogue(size_bytes, seed=1) builds an auction site's catalogue:
regions of items with descriptions in mixed content, people, open auctions
with bids, and closed auctions. It has many small elements, attributes,
numbers, dates, non-ASCII text and entity and character references.
deep_document, attribute_heavy and text_heavy stress one trait each: nesting,
attributes, long text. The same size and seed always give the same text.
"""
import random

WORDS = (
    "lot condition original frame signed edition rare print canvas oak drawer brass "
    "lamp chart harbour map atlas clock dial case binding leather spine plate "
    "engraving porcelain vase glaze silver spoon coin mint proof stamp sheet "
    "letter manuscript folio wax seal good fair restored period early late"
).split()
WORDS_NON_ASCII = [
    "Kraków", "Łódź", "Zürich", "café", "naïve", "São Paulo", "Ærø", "Škoda", "Øresund",
    "crème brûlée", "façade", "Москва", "Αθήνα", "東京", "서울", "€", "½", "–", "“quoted”",
]
REFERENCES = ["&amp;", "&lt;", "&gt;", "&#233;", "&#x20AC;", "&quot;", "&apos;"]
REGIONS = ["africa", "asia", "australia", "europe", "namerica", "samerica"]
PAYMENTS = ["Creditcard", "Money order", "Personal Check", "Cash"]
CITIES = ["Kraków", "Lyon", "Porto", "Zürich", "Tromsø", "Sevilla", "Boston", "Osaka"]


class _Writer:
    """Collects chunks and counts their UTF-8 bytes."""

    def __init__(self):
        self.chunks = []
        self.size = 0

    def add(self, text):
        self.chunks.append(text)
        self.size += len(text.encode("utf-8"))

    def text(self):
        return "".join(self.chunks)


def _words(rng, low, high):
    out = []
    for _ in range(rng.randint(low, high)):
        roll = rng.random()
        if roll < 0.08:
            out.append(rng.choice(WORDS_NON_ASCII))
        elif roll < 0.11:
            out.append(rng.choice(REFERENCES))
        else:
            out.append(rng.choice(WORDS))
    return " ".join(out)


def _mixed(rng):
    """A paragraph of text with inline markup."""
    parts = [_words(rng, 3, 10)]
    for _ in range(rng.randint(1, 4)):
        tag = rng.choice(["bold", "emph", "keyword"])
        parts.append(f"<{tag}>{_words(rng, 1, 3)}</{tag}>")
        parts.append(_words(rng, 2, 8))
    return " ".join(parts)


def _date(rng):
    return f"{rng.randint(1, 12):02d}/{rng.randint(1, 28):02d}/{rng.randint(1998, 2026)}"


def _price(rng):
    return f"{rng.uniform(1, 500):.2f}"


def _item(rng, n):
    featured = ' featured="yes"' if rng.random() < 0.1 else ""
    mails = "".join(
        f"<mail><from>{_words(rng, 1, 2)}</from><to>{_words(rng, 1, 2)}</to>"
        f"<date>{_date(rng)}</date><text>{_mixed(rng)}</text></mail>"
        for _ in range(rng.randint(0, 2))
    )
    return (
        f'<item id="item{n}"{featured}>\n'
        f"  <location>{rng.choice(CITIES)}</location>\n"
        f"  <quantity>{rng.randint(1, 5)}</quantity>\n"
        f"  <name>{_words(rng, 2, 4)}</name>\n"
        f"  <payment>{', '.join(rng.sample(PAYMENTS, rng.randint(1, 3)))}</payment>\n"
        f"  <description><text>{_mixed(rng)}</text></description>\n"
        f"  <shipping>Will ship {rng.choice(['internationally', 'only within country'])}</shipping>\n"
        f'  <incategory category="category{rng.randint(0, 99)}" label="{_words(rng, 1, 3)}"/>\n'
        f"  <mailbox>{mails}</mailbox>\n"
        f"</item>\n"
    )


def _person(rng, n):
    name = f"{rng.choice(WORDS).title()} {rng.choice(WORDS_NON_ASCII + WORDS).title()}"
    interests = "".join(
        f'<interest category="category{rng.randint(0, 99)}"/>' for _ in range(rng.randint(0, 3))
    )
    return (
        f'<person id="person{n}">\n'
        f"  <name>{name}</name>\n"
        f"  <emailaddress>mailto:p{n}@example.org</emailaddress>\n"
        f'  <address country="{rng.choice(["PL", "FR", "PT", "CH", "NO", "ES", "US", "JP"])}">'
        f"<street>{rng.randint(1, 99)} {_words(rng, 1, 2)} St</street>"
        f"<city>{rng.choice(CITIES)}</city><zipcode>{rng.randint(10000, 99999)}</zipcode></address>\n"
        f"  <profile income=\"{rng.uniform(9000, 120000):.2f}\">{interests}"
        f"<age>{rng.randint(18, 90)}</age></profile>\n"
        f"</person>\n"
    )


def _open_auction(rng, n, people, items):
    bids = "".join(
        f"<bidder><date>{_date(rng)}</date><time>{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:00</time>"
        f'<personref person="person{rng.randrange(people)}"/><increase>{_price(rng)}</increase></bidder>'
        for _ in range(rng.randint(0, 5))
    )
    return (
        f'<open_auction id="open_auction{n}">\n'
        f"  <initial>{_price(rng)}</initial>{bids}\n"
        f"  <current>{_price(rng)}</current>\n"
        f'  <itemref item="item{rng.randrange(items)}"/><seller person="person{rng.randrange(people)}"/>\n'
        f"  <annotation><description><text>{_mixed(rng)}</text></description></annotation>\n"
        f"  <type>{rng.choice(['Regular', 'Featured', 'Dutch'])}</type>"
        f"<interval><start>{_date(rng)}</start><end>{_date(rng)}</end></interval>\n"
        f"</open_auction>\n"
    )


def _closed_auction(rng, people, items):
    return (
        f'<closed_auction><seller person="person{rng.randrange(people)}"/>'
        f'<buyer person="person{rng.randrange(people)}"/><itemref item="item{rng.randrange(items)}"/>'
        f"<price>{_price(rng)}</price><date>{_date(rng)}</date><quantity>1</quantity>"
        f"<type>Regular</type></closed_auction>\n"
    )


def auction_catalogue(size_bytes, seed=1):
    """An auction catalogue of about `size_bytes` UTF-8 bytes (a little more)."""
    rng = random.Random(seed)
    # Each section takes its share of the size; ids refer only to earlier ones.
    shares = {"items": 0.45, "people": 0.2, "open": 0.25, "closed": 0.1}
    out = _Writer()
    out.add('<?xml version="1.0"?>\n<!-- auction catalogue, seed %d -->\n<site>\n' % seed)

    out.add("<regions>\n")
    items = 0
    budget = out.size + shares["items"] * size_bytes
    region = 0
    while out.size < budget or items == 0:
        out.add(f"<{REGIONS[region]}>\n")
        for _ in range(50):
            out.add(_item(rng, items))
            items += 1
        out.add(f"</{REGIONS[region]}>\n")
        region = (region + 1) % len(REGIONS)
    out.add("</regions>\n<people>\n")

    people = 0
    budget = out.size + shares["people"] * size_bytes
    while out.size < budget or people == 0:
        out.add(_person(rng, people))
        people += 1
    out.add("</people>\n<open_auctions>\n")

    auctions = 0
    budget = out.size + shares["open"] * size_bytes
    while out.size < budget:
        out.add(_open_auction(rng, auctions, people, items))
        auctions += 1
    out.add("</open_auctions>\n<closed_auctions>\n")

    while out.size < size_bytes:
        out.add(_closed_auction(rng, people, items))
    out.add("</closed_auctions>\n</site>\n")
    return out.text()



def deep_document(size_bytes, seed=1, depth=200):
    """Chains of elements nested `depth` levels deep, each level with an
    attribute and a little text, repeated until about `size_bytes`."""
    rng = random.Random(seed)
    out = _Writer()
    out.add('<?xml version="1.0"?>\n<deep>\n')
    chain = 0
    while out.size < size_bytes:
        opening = "".join(
            f'<level n="{k}">{_words(rng, 0, 2)}' for k in range(depth)
        )
        out.add(f'<chain id="c{chain}">{opening}{"</level>" * depth}</chain>\n')
        chain += 1
    out.add("</deep>\n")
    return out.text()


def attribute_heavy(size_bytes, seed=1, attributes=24):
    """Empty records carrying many attributes each, quoted both ways, some
    with references or non-ASCII text in their values."""
    rng = random.Random(seed)
    out = _Writer()
    out.add('<?xml version="1.0"?>\n<records>\n')
    n = 0
    while out.size < size_bytes:
        attrs = []
        for k in range(attributes):
            value = _words(rng, 1, 2) if k % 3 == 0 else str(rng.randint(0, 10**6))
            quote = "'" if k % 5 == 4 else '"'
            attrs.append(f"a{k}={quote}{value.replace(quote, '')}{quote}")
        out.add(f'<record id="r{n}" {" ".join(attrs)}/>\n')
        n += 1
    out.add("</records>\n")
    return out.text()


def text_heavy(size_bytes, seed=1):
    """Few elements around long runs of text: chapters of paragraphs of a few
    kilobytes each, with the odd inline element."""
    rng = random.Random(seed)
    out = _Writer()
    out.add('<?xml version="1.0"?>\n<book>\n')
    chapter = 0
    while out.size < size_bytes:
        out.add(f'<chapter n="{chapter}">\n')
        for _ in range(20):
            sentences = " ".join(_words(rng, 8, 20) + "." for _ in range(rng.randint(20, 60)))
            out.add(f"<p>{sentences} <emph>{_words(rng, 1, 3)}</emph> {_words(rng, 5, 15)}.</p>\n")
        out.add("</chapter>\n")
        chapter += 1
    out.add("</book>\n")
    return out.text()

if __name__ == "__main__":
    import sys

    size = int(float(sys.argv[1]) * 1_000_000) if len(sys.argv) > 1 else 1_000_000
    sys.stdout.write(auction_catalogue(size))
