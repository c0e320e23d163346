"""Channel messages reach the page whole and in order, through the test build over a stand-in
command layer that streams from two threads."""

from harness import check

BINARY = "velquor_e2e_stand_in"


def test_channel_delivery(driver, context):
    driver.wait_started()
    outcome = driver.execute_async("""
const [count, done] = arguments;
const received = [];
const channel = new window.__VELQUOR__.Channel((message) => received.push(message));
const request = { requestId: crypto.randomUUID(), payload: { count } };
window.__VELQUOR__.invoke("progress_demo", { onProgress: channel, request }).then(
  (reply) => {
    const waitAll = () => received.length >= count ? done({ reply, received }) : setTimeout(waitAll, 20);
    waitAll();
  },
  (error) => done({ rejected: String(error.message) }));
""", 300)
    check("reply" in outcome and outcome["reply"]["ok"] is True, f"the streaming call failed: {outcome}")
    steps = [message["step"] for message in outcome["received"]]
    check(steps == list(range(300)), f"channel messages arrived as {steps[:20]}... ({len(steps)} of 300)")
