"""The shell around the page: the window, the bridge's rejections, the content security policy and
the locked navigation."""

import time

from harness import INVOKE, PAGE_TITLE, check, metadata_database, settings_row


def test_page_renders(driver, context):
    driver.wait_started()
    title = driver.session_call("GET", "/title")
    check(title == PAGE_TITLE, f"page title is {title!r}")
    mode = driver.execute("return document.querySelector('[data-testid=\"app\"]').dataset.mode")
    check(mode == "desktop", f"the page does not see the shell's marker (mode {mode!r})")
    # The shell gives the page its commands, channels and start-up replies, nothing else.
    marker = driver.execute("return Object.getOwnPropertyNames(window.__VELQUOR__).sort()")
    check(marker == ["Channel", "__deliver", "invoke", "takePrepared"], f"the marker holds {marker}")
    url = driver.session_call("GET", "/url")
    # The fragment is the page's own route (the start-up moves it to the home page).
    check(url.split("#", 1)[0] == "velquor://localhost/index.html", f"the page was loaded from {url!r}")
    # The style sheet is a separate embedded file; its rules apply only if it was served right.
    width = driver.execute("return getComputedStyle(document.querySelector('main')).maxWidth")
    check(width not in ("", "none"), f"the style sheet did not apply (main max-width {width!r})")
    rect = driver.session_call("GET", "/window/rect")
    check((rect["width"], rect["height"]) == (1240, 860), f"the window opened at {rect}")


def test_window_minimum_size(driver, context):
    driver.session_call("POST", "/window/rect", {"width": 640, "height": 480})
    rect = driver.session_call("GET", "/window/rect")
    check((rect["width"], rect["height"]) == (960, 680), f"the window shrank to {rect}")
    driver.session_call("POST", "/window/rect", {"width": 1240, "height": 860})


def test_rejected_invocations(driver, context):
    request = {"requestId": "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "payload": {}}
    unknown = driver.execute_async(INVOKE, "no_such_command", {"request": request})
    check("rejected" in unknown, f"an unknown command was answered: {unknown}")
    check("no_such_command" in unknown["rejected"], f"the rejection does not name the command: {unknown}")
    for args in ({"request": 5}, {}, {"request": {"requestId": request["requestId"]}}):
        outcome = driver.execute_async(INVOKE, "settings_update", args)
        check("rejected" in outcome, f"unreadable arguments {args} were answered: {outcome}")


def test_wrong_request_id(driver, context):
    database = metadata_database(context)
    revision = settings_row(database)[0]
    for request_id in ("not-a-uuid", " 6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "{6f1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d}"):
        args = {"request": {"requestId": request_id, "payload": {"expectedRevision": revision, "patch": {"defaultModel": "x"}}}}
        outcome = driver.execute_async(INVOKE, "settings_update", args)
        check("resolved" in outcome, f"a bad request id was rejected instead of answered: {outcome}")
        reply = outcome["resolved"]
        check(reply.get("ok") is False and reply.get("requestId") == request_id, f"reply {reply}")
        check(reply["error"] == {"code": "INPUT_INVALID", "message": "请求无效。", "retryable": False}, f"error {reply['error']}")
    check(settings_row(database)[0] == revision, "a refused request changed the settings row")


def test_content_security_policy(driver, context):
    foreign = context["foreign"]
    outcome = driver.execute_async("""
const [origin, done] = arguments;
const violations = [];
document.addEventListener("securitypolicyviolation", (event) => violations.push(event.violatedDirective));
const script = document.createElement("script");
script.src = origin + "/foreign.js";
script.onload = () => finish("loaded");
script.onerror = () => finish("blocked");
let fetched = "pending";
fetch(origin + "/data").then(() => { fetched = "fetched"; }, () => { fetched = "blocked"; });
function finish(result) {
  setTimeout(() => done({ result, fetched, violations, ran: window.__foreignScriptRan === true }), 200);
}
document.head.appendChild(script);
""", foreign.origin)
    check(outcome["result"] == "blocked" and not outcome["ran"], f"a script from another origin loaded: {outcome}")
    check(outcome["fetched"] == "blocked", f"a fetch to another origin went out: {outcome}")
    check(any(v.startswith("script-src") for v in outcome["violations"]), f"no script-src violation: {outcome}")
    check(not foreign.requests, f"the other origin was contacted: {foreign.requests}")


def test_navigation_locked(driver, context):
    foreign = context["foreign"]
    opened = driver.execute("return window.open(arguments[0] + '/popup') === null", foreign.origin)
    driver.execute("window.location.href = arguments[0] + '/page'", foreign.origin)
    time.sleep(0.3)
    url = driver.session_call("GET", "/url")
    check(url.startswith("velquor://localhost/"), f"the page navigated to {url}")
    check(opened, "window.open returned a window")
    check(not foreign.requests, f"the other origin was contacted: {foreign.requests}")
