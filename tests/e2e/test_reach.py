"""What the page can reach on this machine: on Linux the bridge posts script messages and fetches
nothing, so the content security policy lets the page connect to nothing, not even the local IPC
origin that the Windows shell uses (which on Linux would be any web service on port 80 here)."""

from harness import check

FETCH = """
const [url, done] = arguments;
const violations = [];
document.addEventListener("securitypolicyviolation",
  (event) => violations.push({ directive: event.violatedDirective, blocked: event.blockedURI }));
fetch(url).then(() => finish("fetched"), () => finish("blocked"));
function finish(result) { setTimeout(() => done({ result, violations }), 200); }
"""


def test_page_connects_to_nothing(driver, context):
    foreign = context["foreign"]
    for url in ("http://ipc.localhost/", "http://ipc.localhost:80/status", foreign.origin + "/data"):
        outcome = driver.execute_async(FETCH, url)
        check(outcome["result"] == "blocked", f"the page fetched {url}: {outcome}")
        check(any(v["directive"].startswith("connect-src") for v in outcome["violations"]),
              f"no connect-src violation for {url}: {outcome}")
    check(not foreign.requests, f"the other origin was contacted: {foreign.requests}")
