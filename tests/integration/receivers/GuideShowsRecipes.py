"""docs/receivers.md shows each recipe of docs/receivers/ exactly as the tests run it.

    python3 GuideShowsRecipes.py DOCS_DIR
"""
import pathlib
import sys

docs = pathlib.Path(sys.argv[1])
guide = (docs / "receivers.md").read_text()
recipes = sorted(p for p in (docs / "receivers").iterdir() if p.is_file())
missing = [p.name for p in recipes if p.read_text().rstrip("\n") not in guide]
if not recipes or missing:
    sys.exit(f"receivers.md does not show these recipes as they are: {missing or 'no recipes found'}")
print(f"receivers.md shows all {len(recipes)} recipes as they are")
