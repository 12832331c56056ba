"""The generated parts of a Markdown page: the text between <!-- data:NAME --> and
<!-- /data:NAME -->, rewritten from the data and nothing else."""
import re


class PageError(Exception):
    """A page that marks a part no data gives."""


def replace_parts(text, parts):
    for name, body in parts.items():
        pattern = re.compile(rf"(<!-- data:{name} -->\n).*?(<!-- /data:{name} -->)", re.S)
        text = pattern.sub(lambda m: m.group(1) + body + "\n" + m.group(2), text)
    unknown = [name for name in re.findall(r"<!-- data:([\w-]+) -->", text)
               if name not in parts]
    if unknown:
        raise PageError("no data for the parts marked " + ", ".join(unknown))
    return text


def rewrite(path, parts, check):
    """Rewrites a page's generated parts; with check, changes nothing. True if the page
    differs from what the data gives."""
    with open(path) as f:
        text = f.read()
    try:
        updated = replace_parts(text, parts)
    except PageError as e:
        raise PageError(f"{path}: {e}") from e
    if updated == text:
        return False
    if not check:
        with open(path, "w") as f:
            f.write(updated)
    return True
